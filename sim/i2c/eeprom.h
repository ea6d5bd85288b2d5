#pragma once
// A 24Cxx-style serial EEPROM on an I2C bus, as its datasheet describes it.
//
// Addressing: the device address byte carries the fixed code and the chip-select bits; a part
// with one word-address byte and more than 256 bytes takes address bits 8 and up in bits 1 to 3
// of the device address (one "block" per 256 bytes), so it answers several device addresses.
// Parts with two word-address bytes take the high byte first.
//
// Writes: after the word address, data bytes go into a page buffer; the address counter wraps
// inside the page, so bytes past the page end overwrite its start. The page is committed only
// at a STOP that follows at least one data byte (a repeated START abandons it); then the
// internal write cycle runs for its time on the virtual clock, and during it the device
// acknowledges nothing, not even its own address. With WP tied high, data bytes are
// acknowledged but nothing is written and no write cycle starts.
//
// Reads: from the address counter on, across page boundaries, rolling over from the last byte
// of the array to the first; a NACK from the master ends the read. A random read is a write of
// the word address without data, a repeated START and a read.
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/i2c/device.h"

namespace sim {

struct I2cEepromConfig {
  uint8_t deviceAddress = 0xA0;  // write form (bit 0 clear)
  uint32_t size = 256;           // bytes, a power of two
  uint32_t pageSize = 8;         // a power of two, at most size
  int addressBytes = 1;          // word-address bytes: 1 or 2
  uint64_t writeCycleNs = 5000000;
  bool writeProtect = false;  // WP tied high
  bool neverReady = false;    // fault: the first write cycle never ends
};

class I2cEeprom final : public I2cDevice {
 public:
  // `now` returns virtual nanoseconds; the array starts erased (0xFF).
  I2cEeprom(const I2cEepromConfig& config, std::function<uint64_t()> now);

  void Start() override;
  void Stop() override;
  bool Write(uint8_t byte) override;
  uint8_t Read() override;
  void ReadAcknowledged(bool ack) override;

  std::vector<uint8_t>& Contents() { return array_; }
  const I2cEepromConfig& Config() const { return config_; }
  bool Busy() const;
  // Write cycles started (pages committed).
  uint64_t WriteCycles() const { return writeCycles_; }
  // Address bytes that found the device inside its write cycle (left unacknowledged).
  uint64_t BusyNacks() const { return busyNacks_; }

 private:
  enum class State { kIdle, kAddress, kWordAddress, kData, kRead, kIgnore };
  bool Matches(uint8_t addressByte) const;
  uint32_t PageBase() const { return counter_ & ~(config_.pageSize - 1); }

  I2cEepromConfig config_;
  std::function<uint64_t()> now_;
  std::vector<uint8_t> array_;
  State state_ = State::kIdle;
  uint32_t counter_ = 0;
  int wordBytesLeft_ = 0;
  uint32_t block_ = 0;
  std::vector<int> page_;  // pending byte per page offset, -1 = unchanged
  bool pageDirty_ = false;
  uint64_t busyUntilNs_ = 0;
  bool stuckBusy_ = false;
  uint64_t writeCycles_ = 0, busyNacks_ = 0;
};

}  // namespace sim
