/*
 * Runs I2C transfers for a register-programmed master. Software queues bytes, sets the count and
 * writes GO; Run then performs the whole transfer on the bus and holds back its outcome. The next
 * register read, or write, after the deadline publishes that outcome, so no timer is needed.
 */
#include "sim/i2c/engine.h"

#include <algorithm>
#include <utility>

namespace sim {

I2cEngine::I2cEngine(uint32_t base, I2cDevice& bus, std::function<uint64_t()> now)
    : base_(base), bus_(bus), now_(std::move(now)) {}

bool I2cEngine::Claims(uint32_t offset) const {
  return offset == base_ || offset == base_ + 4 || offset == base_ + 8;
}

uint32_t I2cEngine::Read32(uint32_t offset) {
  // A finished transfer shows its outcome.
  if (running_ && !Busy()) {
    running_ = false;
    status_ |= pendingStatus_;
    for (uint8_t b : pendingRx_) rx_.push_back(b);
    pendingRx_.clear();
  }
  if (offset == base_) return control_ | status_ | (running_ ? kGo : 0);
  if (offset == base_ + 4) return count_;
  if (rx_.empty() || running_) return 0xFF;
  uint8_t b = rx_.front();
  rx_.pop_front();
  return b;
}

void I2cEngine::Write32(uint32_t offset, uint32_t value) {
  // Settling first matters for the clear below: a DONE that is due must reach status_ before
  // write-1-to-clear is applied, or it would appear afterwards.
  if (running_ && !Busy()) Read32(base_ + 4);  // settle the finished transfer first
  if (offset == base_ + 4) {
    count_ = value;
    return;
  }
  if (offset == base_ + 8) {
    if (tx_.size() < kFifoDepth)
      tx_.push_back(uint8_t(value));
    else
      status_ |= kError;
    return;
  }
  status_ &= ~(value & (kError | kNack | kDone));
  if (value & kReset) {
    tx_.clear();
    rx_.clear();
    pendingRx_.clear();
    status_ = 0;
    running_ = false;
    // With the deadline at 0 and running_ false, a new GO can start at once.
    doneAtNs_ = 0;
    control_ = value & ~(kError | kNack | kDone | kReset | kStart | kStop | kReceive | kGo);
    return;
  }
  control_ = value & ~(kError | kNack | kDone | kReset | kGo);
  // GO during a running transfer starts nothing, though the other control bits are still stored.
  if ((value & kGo) && !running_) Run();
}

void I2cEngine::Run() {
  Transfer t;
  t.control = control_ | kGo;
  t.count = count_;
  const uint32_t n = count_ & 0xFF;
  const bool address = (count_ & 0x100) != 0, start = (control_ & kStart) != 0,
             stop = (control_ & kStop) != 0, receive = (control_ & kReceive) != 0;
  uint64_t bytesOnBus = 0;
  uint32_t outcome = kDone;
  auto fail = [&](uint32_t bits) {
    outcome |= bits;
    if (bits & kNack) t.nack = true;
    if (bits & kError) t.error = true;
  };
  auto release = [&] {
    bus_.Stop();
    holdsBus_ = false;
  };

  // A refused transfer touches neither the bus nor the FIFOs, but still ends with DONE beside
  // ERROR.
  if ((!start && !holdsBus_) || (address && !start) || n > kFifoDepth) {
    fail(kError);
  } else {
    if (start) {
      bus_.Start();
      holdsBus_ = true;
    }
    bool ok = true;
    if (address) {
      if (tx_.empty()) {
        fail(kError);
        ok = false;
      } else {
        uint8_t a = tx_.front();
        tx_.pop_front();
        t.bytes.push_back(a);
        ++bytesOnBus;
        if (!bus_.Write(a)) {
          fail(kNack);
          release();
          ok = false;
        }
      }
    }
    for (uint32_t i = 0; ok && i < n; ++i) {
      ++bytesOnBus;
      if (receive) {
        uint8_t b = bus_.Read();
        // Only the last byte before a STOP gets a NACK. Without STOP the device is acknowledged,
        // so that a following transfer can go on reading.
        bus_.ReadAcknowledged(!(stop && i + 1 == n));
        pendingRx_.push_back(b);
        t.bytes.push_back(b);
      } else {
        if (tx_.empty()) {
          fail(kError);
          ok = false;
          break;
        }
        uint8_t b = tx_.front();
        tx_.pop_front();
        t.bytes.push_back(b);
        if (!bus_.Write(b)) {
          fail(kNack);
          release();
          ok = false;
        }
      }
    }
    if (ok && stop) release();
  }
  // Prescaler 2 gives 100 ns. An address and one data byte then take 100 * (9 * 2 + 2) = 2000 ns,
  // the extra two periods being added to every transfer.
  uint64_t periodNs = std::max<uint64_t>(1, count_ >> 24) * 50;
  running_ = true;
  pendingStatus_ = outcome;
  doneAtNs_ = now_() + periodNs * (9 * bytesOnBus + 2);
  transfers_.push_back(std::move(t));
}

}  // namespace sim
