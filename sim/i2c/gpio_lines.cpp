/*
 * Decodes software's bit-banging of two pins into byte-level calls on an I2C bus. Register
 * accesses drive it: each one calls Update, which compares the wire levels with those last decoded
 * and turns differences into edges, STARTs and STOPs. Rising clock edges sample bits, while
 * falling edges advance the phase and change what the device drives.
 */
#include "sim/i2c/gpio_lines.h"

#include <utility>

namespace sim {

I2cGpioLines::I2cGpioLines(I2cGpioConfig config, I2cDevice& bus, std::function<uint64_t()> now)
    : config_(std::move(config)), bus_(bus), now_(std::move(now)) {
  regs_ = config_.registers;
  for (const I2cLinePin* p :
       {&config_.clockOut, &config_.dataOut, &config_.clockIn, &config_.dataIn})
    regs_.emplace(p->reg, 0);
  masterScl_ = Released(config_.clockOut);
  scl_ = WireScl();
  sda_ = Released(config_.dataOut);
}

bool I2cGpioLines::Claims(uint32_t offset) const {
  return regs_.count(offset) != 0;
}

bool I2cGpioLines::Released(const I2cLinePin& pin) const {
  auto it = regs_.find(pin.reg);
  bool bit = it != regs_.end() && ((it->second >> (pin.bit % 32)) & 1);
  return bit != pin.invert;
}

bool I2cGpioLines::WireScl() const {
  return masterScl_ && now_() >= stretchUntilNs_ && !bus_.HoldsClock();
}

void I2cGpioLines::LoadReadByte() {
  readByte_ = bus_.Read();
  bits_ = 0;
  // The top bit goes on the wire at once, because the master samples it at the next rising edge.
  deviceSda_ = (readByte_ & 0x80) != 0;
}

void I2cGpioLines::OnRise() {
  ++risingEdges_;
  switch (phase_) {
    case Phase::kMasterByte:
      shift_ = uint8_t((shift_ << 1) | (sda_ ? 1 : 0));
      ++bits_;
      break;
    case Phase::kMasterAck:
      masterAck_ = !sda_;
      bus_.ReadAcknowledged(masterAck_);
      break;
    default:
      break;
  }
}

void I2cGpioLines::OnFall() {
  switch (phase_) {
    case Phase::kMasterByte:
      // The first fall after a START arrives with no bits counted and does nothing; the byte is
      // handed over on the fall after its eighth bit.
      if (bits_ == 8) {
        bool ack = bus_.Write(shift_);
        // Only the byte after a START carries the direction bit, so bit 0 of later bytes must not
        // switch to reading.
        readTransfer_ = firstByte_ && (shift_ & 1) && ack;
        firstByte_ = false;
        deviceSda_ = !ack;
        phase_ = Phase::kDeviceAck;
      }
      break;
    case Phase::kDeviceAck:
      deviceSda_ = true;
      bits_ = 0;
      shift_ = 0;
      if (readTransfer_) {
        LoadReadByte();
        phase_ = Phase::kDeviceByte;
      } else {
        phase_ = Phase::kMasterByte;
      }
      break;
    case Phase::kDeviceByte:
      if (++bits_ < 8) {
        // For 0x50 the levels run 0, 1, 0, 1, 0, 0, 0, 0, with bits_ counting those already
        // clocked.
        deviceSda_ = ((readByte_ << bits_) & 0x80) != 0;
      } else {
        deviceSda_ = true;
        phase_ = Phase::kMasterAck;
      }
      break;
    case Phase::kMasterAck:
      if (masterAck_) {
        LoadReadByte();
        phase_ = Phase::kDeviceByte;
      } else {
        phase_ = Phase::kNotAddressed;
      }
      break;
    default:
      break;
  }
}

// Brings the decoded levels up to the wire: a falling clock is handled before a data change
// in the same step and a rising one after it, so that data never changes under a high clock
// unless the software meant a START or STOP.
void I2cGpioLines::Update() {
  bool scl = WireScl();
  if (scl_ && !scl) {
    scl_ = false;
    OnFall();
  }
  // Computed after OnFall, which may have changed deviceSda_.
  bool sda = Released(config_.dataOut) && deviceSda_;
  if (sda != sda_) {
    sda_ = sda;
    if (scl_) {
      if (!sda) {
        ++starts_;
        bus_.Start();
        deviceSda_ = true;
        phase_ = Phase::kMasterByte;
        firstByte_ = true;
        // Raising SCL for a repeated START shifts in a stray bit, which has to be dropped here.
        bits_ = 0;
        shift_ = 0;
      } else {
        ++stops_;
        bus_.Stop();
        deviceSda_ = true;
        phase_ = Phase::kIdle;
      }
      sda_ = Released(config_.dataOut) && deviceSda_;
    }
  }
  if (!scl_ && scl) {
    scl_ = true;
    OnRise();
  }
}

uint32_t I2cGpioLines::Read32(uint32_t offset) {
  // Time alone can end a stretch, so a polling read may be what raises SCL and delivers the edge.
  Update();
  uint32_t v = regs_[offset];
  auto show = [&](const I2cLinePin& pin, bool level) {
    if (pin.reg != offset) return;
    uint32_t bit = 1u << (pin.bit % 32);
    v = (level != pin.invert) ? (v | bit) : (v & ~bit);
  };
  show(config_.clockIn, scl_);
  show(config_.dataIn, sda_);
  return v;
}

void I2cGpioLines::Write32(uint32_t offset, uint32_t value) {
  // Catches up on a stretch that has ended while the old outputs are still in force, so the new
  // value cannot blur that edge.
  Update();
  regs_[offset] = value;
  bool released = Released(config_.clockOut);
  // Only a change from low to released starts a stretch; rewriting a released clock does not
  // extend it.
  if (released && !masterScl_ && config_.stretchNs) stretchUntilNs_ = now_() + config_.stretchNs;
  masterScl_ = released;
  Update();
}

}  // namespace sim
