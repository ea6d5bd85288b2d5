#pragma once
// A GPU's I2C master engine: three dwords (control/status, count, data) in front of the
// devices of an I2cBus.
//
// Control/status (base + 0):
//   bit 0  ERROR   transfer refused or broken (no bus for a transfer without START, an address
//                  phase without START, a FIFO overrun or underrun, a count above the FIFO);
//                  write 1 to clear
//   bit 1  NACK    a device left a byte unacknowledged; the engine sent STOP; write 1 to clear
//   bit 2  DONE    the transfer ended (also after NACK or ERROR); write 1 to clear
//   bit 5  RESET   write 1: empties both FIFOs, clears the status and the START, STOP, RECEIVE
//                  and GO bits; the bus lines are left as they are; reads 0
//   bit 8  START   begin with a START (a repeated START while the engine holds the bus)
//   bit 9  STOP    end with a STOP (a receive then NACKs its last byte); without it the engine
//                  keeps the bus for the next transfer
//   bit 10 RECEIVE receive `count` bytes instead of sending them
//   bit 12 GO      written 1 while idle: run the transfer; reads 1 until DONE
//   others         kept as written (bits 16 to 31: bus timing)
// Count (base + 4): bits 0-7 the data bytes of the transfer; bit 8 an address phase: the first
// byte of the transmit FIFO is sent after the START as the device address byte and the data
// bytes follow (sent, or received when RECEIVE is set); bits 16-23 kept; bits 24-31 the clock
// prescaler: one SCL period is prescaler x 50 ns (at least 50 ns).
// Data (base + 8): a write queues one byte (low 8 bits) in the 16-byte transmit FIFO; a read
// takes the next received byte (0xFF when there is none).
//
// A transfer runs on the bus at once, but its results (DONE, NACK, ERROR, received bytes) show
// only when its bus time (nine SCL periods a byte) has passed on the virtual clock.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "sim/i2c/device.h"
#include "sim/register_block.h"

namespace sim {

class I2cEngine final : public RegisterBlock {
 public:
  static constexpr uint32_t kDefaultBase = 0x3E0;
  static constexpr uint32_t kError = 1, kNack = 2, kDone = 4, kReset = 0x20, kStart = 0x100,
                            kStop = 0x200, kReceive = 0x400, kGo = 0x1000;
  static constexpr size_t kFifoDepth = 16;

  I2cEngine(uint32_t base, I2cDevice& bus, std::function<uint64_t()> now);

  bool Claims(uint32_t offset) const override;
  uint32_t Read32(uint32_t offset) override;
  void Write32(uint32_t offset, uint32_t value) override;

  struct Transfer {
    uint32_t control = 0, count = 0;
    std::vector<uint8_t> bytes;  // address byte (if any), then the data sent or received
    bool nack = false, error = false;
  };
  const std::vector<Transfer>& Transfers() const { return transfers_; }
  void ClearTransfers() { transfers_.clear(); }
  uint32_t Base() const { return base_; }

 private:
  void Run();
  bool Busy() const { return now_() < doneAtNs_; }

  uint32_t base_;
  I2cDevice& bus_;
  std::function<uint64_t()> now_;
  uint32_t control_ = 0, count_ = 0, status_ = 0, pendingStatus_ = 0;
  bool running_ = false, holdsBus_ = false;
  uint64_t doneAtNs_ = 0;
  std::deque<uint8_t> tx_, rx_;
  std::vector<uint8_t> pendingRx_;
  std::vector<Transfer> transfers_;
};

}  // namespace sim
