#pragma once
// Stands in for the GPIO I2C bus in tests of the back-ends that ride on it: each Write / Read
// is the transfer the bit-banged bus makes of it (START, device address, register, data,
// STOP; a read sends the register, then a repeated START and the read address, and answers
// each byte with ACK but the last with NACK), carried straight to a simulated I2C device, one
// byte at a time, with every byte charged to the virtual clock as a bus of 100 kHz takes it.
#include <cstdint>
#include <vector>

#include "flash/backends/backends.h"
#include "sim/i2c/device.h"
#include "sim/virtual_clock.h"

namespace flashtest {

class I2cStandIn final : public flash::CGpioI2C {
 public:
  // `address` is the 8-bit write address (0xB0 for a device at 0x58).
  I2cStandIn(flash::CFlash* owner, sim::I2cDevice& device, uint8_t address,
             sim::VirtualClock& clock)
      : CGpioI2C(owner), device_(device), address_(address), clock_(clock) {}

  uint64_t Read(uint8_t* buffer, uint64_t reg, uint64_t length, bool compare) override;
  uint64_t Write(const uint8_t* data, uint64_t reg, uint64_t length, bool verify) override;

  struct Transfer {
    bool read;
    uint8_t reg;
    std::vector<uint8_t> bytes;  // written, or read
    bool ok;
    uint64_t atNs;  // virtual time at the START
    bool operator==(const Transfer&) const = default;
  };
  std::vector<Transfer> transfers;
  // Only transfers that wrote `reg`.
  std::vector<Transfer> WritesTo(uint8_t reg) const;

 private:
  bool Send(uint8_t byte);

  sim::I2cDevice& device_;
  uint8_t address_;
  sim::VirtualClock& clock_;
};

}  // namespace flashtest
