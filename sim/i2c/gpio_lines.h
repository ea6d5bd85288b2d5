#pragma once
// Two GPIO pads wired as an open-drain I2C bus (SCL and SDA with pull-ups) to the devices of an
// I2cBus. Each line has an output bit and an input bit, in the same or in different
// registers: an output bit at its released level lets the pull-up raise the line, the other
// level drives it low; an input bit shows the level on the wire. A pin marked inverted has
// both bits the other way round (bit 1 drives low, reads 1 when low).
//
// The wire levels are the wired-AND of the software's outputs and what the devices drive:
// their acknowledge and read bits on SDA, and clock stretching on SCL (a device that holds SCL
// low, and the `stretchNs` knob: after each release of SCL by the software the devices keep
// it low that long on the virtual clock). The block decodes the levels as a device would:
// SDA falling while SCL is high is a START, rising a STOP; a bit is taken at the rising SCL
// edge; a device changes SDA only while SCL is low (after the falling edge).
#include <cstdint>
#include <functional>
#include <map>

#include "sim/i2c/device.h"
#include "sim/register_block.h"

namespace sim {

struct I2cLinePin {
  uint32_t reg = 0;
  uint32_t bit = 0;
  bool invert = false;
};

struct I2cGpioConfig {
  I2cLinePin clockOut, dataOut, clockIn, dataIn;
  // Other offsets the block answers as plain storage, and reset values (pin registers may be
  // listed too: an output register's reset value sets the lines' first levels).
  std::map<uint32_t, uint32_t> registers;
  uint64_t stretchNs = 0;
};

class I2cGpioLines final : public RegisterBlock {
 public:
  // `now` returns virtual nanoseconds.
  I2cGpioLines(I2cGpioConfig config, I2cDevice& bus, std::function<uint64_t()> now);

  bool Claims(uint32_t offset) const override;
  uint32_t Read32(uint32_t offset) override;
  void Write32(uint32_t offset, uint32_t value) override;

  bool Scl() const { return scl_; }
  bool Sda() const { return sda_; }
  uint64_t RisingEdges() const { return risingEdges_; }
  uint64_t Starts() const { return starts_; }
  uint64_t Stops() const { return stops_; }
  const I2cGpioConfig& Config() const { return config_; }

 private:
  enum class Phase { kIdle, kMasterByte, kDeviceAck, kDeviceByte, kMasterAck, kNotAddressed };
  bool Released(const I2cLinePin& pin) const;
  bool WireScl() const;
  void Update();
  void OnRise();
  void OnFall();
  void LoadReadByte();

  I2cGpioConfig config_;
  I2cDevice& bus_;
  std::function<uint64_t()> now_;
  std::map<uint32_t, uint32_t> regs_;
  bool scl_ = true, sda_ = true;  // wire levels last decoded
  bool masterScl_ = true;
  bool deviceSda_ = true;  // false: a device pulls SDA low
  uint64_t stretchUntilNs_ = 0;
  Phase phase_ = Phase::kIdle;
  bool firstByte_ = false, readTransfer_ = false, masterAck_ = false;
  uint8_t shift_ = 0, readByte_ = 0xFF;
  int bits_ = 0;
  uint64_t risingEdges_ = 0, starts_ = 0, stops_ = 0;
};

}  // namespace sim
