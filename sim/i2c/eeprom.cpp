/*
 * Models the EEPROM as a state machine driven by bus events. A START arms the address check, the
 * address byte selects reading or the word-address phase, and data bytes collect in a page buffer
 * that reaches the array at STOP. The address counter outlives STARTs and STOPs, which is what
 * lets a read continue from an address set by an earlier write.
 */
#include "sim/i2c/eeprom.h"

#include <stdexcept>
#include <utility>

namespace sim {
namespace {

// A power of two has a single bit set, so clearing its lowest bit leaves zero: 8 & 7 is 0, while 6
// & 5 is 4.
bool PowerOfTwo(uint64_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

}  // namespace

I2cEeprom::I2cEeprom(const I2cEepromConfig& config, std::function<uint64_t()> now)
    : config_(config), now_(std::move(now)), array_(config.size, 0xFF) {
  // The masks with size - 1 and pageSize - 1 used for wrapping work only for powers of two.
  if (!PowerOfTwo(config.size) || !PowerOfTwo(config.pageSize) || config.pageSize > config.size)
    throw std::invalid_argument("I2cEeprom: size and page size are powers of two, page <= size");
  if (config.addressBytes != 1 && config.addressBytes != 2)
    throw std::invalid_argument("I2cEeprom: one or two word-address bytes");
  if (config.addressBytes == 1 && config.size > 2048)
    throw std::invalid_argument("I2cEeprom: one address byte reaches 2 KiB at most");
  if (config.addressBytes == 2 && config.size > 65536)
    throw std::invalid_argument("I2cEeprom: two address bytes reach 64 KiB at most");
  page_.assign(config.pageSize, -1);
}

bool I2cEeprom::Busy() const {
  return stuckBusy_ || now_() < busyUntilNs_;
}

bool I2cEeprom::Matches(uint8_t addressByte) const {
  // Block bits are left out of the comparison. For 2048 bytes the mask is 7 << 1 = 0x0E, so a part
  // at 0xA0 answers 0xA0 to 0xAF, read forms included.
  uint8_t blockMask = 0;
  if (config_.addressBytes == 1 && config_.size > 256)
    blockMask = uint8_t(((config_.size / 256) - 1) << 1);
  return ((addressByte ^ config_.deviceAddress) & 0xFE & ~blockMask) == 0;
}

void I2cEeprom::Start() {
  // A repeated START in the middle of a page write abandons it.
  pageDirty_ = false;
  page_.assign(config_.pageSize, -1);
  state_ = State::kAddress;
}

void I2cEeprom::Stop() {
  if (state_ == State::kData && pageDirty_ && !config_.writeProtect) {
    const uint32_t base = PageBase();
    // Entries are ints so that -1 (untouched) stays distinct from a written 0xFF.
    for (uint32_t i = 0; i < config_.pageSize; ++i)
      if (page_[i] >= 0) array_[base + i] = uint8_t(page_[i]);
    ++writeCycles_;
    busyUntilNs_ = now_() + config_.writeCycleNs;
    if (config_.neverReady) stuckBusy_ = true;
  }
  pageDirty_ = false;
  page_.assign(config_.pageSize, -1);
  state_ = State::kIdle;
}

bool I2cEeprom::Write(uint8_t byte) {
  switch (state_) {
    case State::kAddress: {
      if (!Matches(byte)) {
        state_ = State::kIgnore;
        return false;
      }
      // Checked after the match, so busyNacks_ leaves out bytes meant for other devices.
      if (Busy()) {
        ++busyNacks_;
        state_ = State::kIgnore;
        return false;
      }
      block_ = config_.addressBytes == 1 && config_.size > 256
                   ? (byte >> 1) & (config_.size / 256 - 1)
                   : 0;
      if (byte & 1) {
        state_ = State::kRead;
      } else {
        state_ = State::kWordAddress;
        wordBytesLeft_ = config_.addressBytes;
        counter_ = 0;
      }
      return true;
    }
    case State::kWordAddress: {
      counter_ = ((counter_ << 8) | byte);
      if (--wordBytesLeft_ == 0) {
        // With 2048 bytes, address byte 0xA6 gives block 3, and word address 0x10 then becomes
        // 0x310.
        if (config_.addressBytes == 1) counter_ |= block_ << 8;
        counter_ &= config_.size - 1;
        state_ = State::kData;
      }
      return true;
    }
    case State::kData: {
      const uint32_t offset = counter_ & (config_.pageSize - 1);
      page_[offset] = byte;
      pageDirty_ = true;
      // The counter wraps inside the page.
      counter_ = PageBase() | ((offset + 1) & (config_.pageSize - 1));
      return true;
    }
    default:
      return false;
  }
}

uint8_t I2cEeprom::Read() {
  if (state_ != State::kRead) return 0xFF;
  uint8_t v = array_[counter_];
  counter_ = (counter_ + 1) & (config_.size - 1);
  return v;
}

void I2cEeprom::ReadAcknowledged(bool ack) {
  if (state_ == State::kRead && !ack) state_ = State::kIgnore;
}

}  // namespace sim
