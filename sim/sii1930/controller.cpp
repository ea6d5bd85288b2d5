/*
 * Simulates an I2C slave whose register writes erase, program and checksum a flash array. Bus
 * calls walk a phase machine; a command byte only sets a flag, and the end of the write transfer
 * starts the command. Completion is lazy: Start, Stop, Write and Read first let Update finish a
 * command whose time has passed, so the flash and the result registers change at the next such
 * call, not at the deadline itself. The operands stay in the register array meanwhile, and
 * Complete reads them again from there.
 */
#include "sim/sii1930/controller.h"

#include <algorithm>

namespace sim {
namespace {

constexpr uint8_t kStatusIdle = 0, kStatusDone = 4, kStatusRefused = 2, kStatusBusy = 0xFF;
constexpr uint8_t kCmdErase = 0x81, kCmdChecksum = 0x82, kCmdFinish = 0x07;
constexpr uint8_t kRegCommand = 0x49;

uint16_t Word(const uint8_t* r) {
  return uint16_t(r[0] | r[1] << 8);
}

// Masks out the byte count in bits 4-6 but keeps bit 7: 0x0B, 0x1B and 0x7B match, 0x8B does not.
bool IsProgram(uint8_t command) {
  return (command & 0x8F) == 0x0B;
}

}  // namespace

uint32_t Adler32Of(const uint8_t* data, size_t length) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < length; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

Sii1930::Sii1930(uint8_t address, uint16_t version, TimeSource now, Sii1930Timing timing)
    : address_(address),
      version_(version),
      now_(std::move(now)),
      timing_(timing),
      flash_(kFlashSize, 0xFF) {}

bool Sii1930::Answers() const {
  return !inReset_ && (!now_ || now_() >= bootDoneNs_);
}

void Sii1930::Update() {
  if (busy_ && now_ && now_() >= doneAtNs_) Complete();
}

void Sii1930::Start() {
  Update();
  // A repeated START also ends a write, so the pending command must begin before the phase is
  // overwritten below.
  if (phase_ == Phase::kWriteData && commandWritten_) StartCommand();
  commandWritten_ = false;
  phase_ = Answers() ? Phase::kAddress : Phase::kIgnore;
}

void Sii1930::Stop() {
  Update();
  if (phase_ == Phase::kWriteData && commandWritten_) StartCommand();
  commandWritten_ = false;
  phase_ = Phase::kIdle;
}

bool Sii1930::Write(uint8_t byte) {
  Update();
  switch (phase_) {
    case Phase::kAddress:
      if ((byte >> 1) != address_) {
        phase_ = Phase::kIgnore;
        return false;
      }
      phase_ = (byte & 1) ? Phase::kReadData : Phase::kRegister;
      return true;
    case Phase::kRegister:
      pointer_ = byte;
      phase_ = Phase::kWriteData;
      return true;
    case Phase::kWriteData: {
      uint8_t reg = pointer_++;
      if (reg == 0x1E) {
        latchedVersion_ = version_;
        return true;
      }
      if (!CommandRegister(reg)) return true;  // read-only or unused: taken, no effect
      // Refusing writes while busy keeps the operands stable until Complete reads them. A refusal
      // also cancels a command byte taken earlier in the same transfer, because Start and Stop
      // begin a command only from kWriteData.
      if (!ProgrammingMode() || busy_ || reg >= 0x54) {
        phase_ = Phase::kIgnore;
        return false;
      }
      regs_[reg] = byte;
      if (reg == kRegCommand) commandWritten_ = true;
      return true;
    }
    default:
      return false;
  }
}

uint8_t Sii1930::RegisterValue(uint8_t reg) const {
  if (reg == 0x1D) return uint8_t(latchedVersion_ >> 8);
  if (reg == 0x1E) return uint8_t(latchedVersion_);
  if (!CommandRegister(reg)) return 0;
  if (!ProgrammingMode()) return 0xFF;
  if (reg == kRegCommand) return busy_ ? kStatusBusy : status_;
  if (busy_ && reg >= 0x54) return 0xFF;
  return regs_[reg];
}

uint8_t Sii1930::Read() {
  Update();
  if (phase_ != Phase::kReadData) return 0xFF;
  return RegisterValue(pointer_++);
}

void Sii1930::ReadAcknowledged(bool ack) {
  // After the master's NAK, further reads return 0xFF until a new START and address.
  if (!ack && phase_ == Phase::kReadData) phase_ = Phase::kIgnore;
}

void Sii1930::SetResetLine(bool high) {
  if (!high && !inReset_) {
    inReset_ = true;
    // Drops the running command before Complete can apply it, so its erase or program never
    // reaches the flash.
    busy_ = false;
    status_ = kStatusIdle;
    latchedVersion_ = 0;
    phase_ = Phase::kIgnore;
  } else if (high && inReset_) {
    inReset_ = false;
    ++restarts_;
    bootDoneNs_ = (now_ ? now_() : 0) + timing_.bootUs * 1000;
  }
}

void Sii1930::SetProgramLine(bool high) {
  programHigh_ = high;
}

void Sii1930::StartCommand() {
  commandWritten_ = false;
  uint8_t command = regs_[kRegCommand];
  uint32_t address = Word(&regs_[0x4A]);
  uint64_t us = 0;
  ++commands_;
  if (command == kCmdErase) {
    if (address >= kFlashSize) return void(status_ = kStatusRefused);
    us = timing_.sectorEraseUs;
  } else if (command == kCmdChecksum) {
    uint32_t first = Word(&regs_[0x50]), last = Word(&regs_[0x52]);
    if (first < kCodeBase || last < first || last >= kCodeBase + kFlashSize)
      return void(status_ = kStatusRefused);
    // Counts started KiB: 0x4000 to 0x43FF gives 1023 / 1024 + 1 = 1, and 0x4000 to 0x4400 gives
    // 2.
    us = (uint64_t(last - first) / 1024 + 1) * timing_.checksumUsPerKiB;
  } else if (command == kCmdFinish) {
    us = timing_.finishUs;
  } else if (IsProgram(command)) {
    uint32_t n = (command >> 4) & 7;
    if (n == 0) n = 8;
    // Four bytes at 0x7FFC just fit; five are refused whole, with nothing programmed.
    if (address + n > kFlashSize) return void(status_ = kStatusRefused);
    us = timing_.programByteUs * n;
  } else {
    return void(status_ = kStatusRefused);
  }
  runningCommand_ = command;
  busy_ = true;
  uint8_t stuck = knobs_.stuckCommand;
  bool never = stuck != 0 && (stuck == command || (IsProgram(stuck) && IsProgram(command)));
  doneAtNs_ = never ? UINT64_MAX : (now_ ? now_() : 0) + us * 1000;
  // Without a time source Update never completes anything, so the command finishes here at once; a
  // stuck one stays busy until reset.
  if (!now_ && !never) Complete();
}

void Sii1930::Complete() {
  busy_ = false;
  status_ = kStatusDone;
  uint8_t command = runningCommand_;
  uint32_t address = Word(&regs_[0x4A]);
  if (command == kCmdErase) {
    // Rounds down to the sector start: 0x1234 / 128 is 36, and 36 * 128 is 0x1200.
    uint32_t base = address / kSectorSize * kSectorSize;
    std::fill_n(flash_.begin() + base, kSectorSize, uint8_t(0xFF));
  } else if (command == kCmdChecksum) {
    // StartCommand has checked the range, so neither subtraction can wrap. Both ends are included,
    // hence the + 1 below.
    uint32_t first = Word(&regs_[0x50]) - kCodeBase, last = Word(&regs_[0x52]) - kCodeBase;
    uint32_t sum = Adler32Of(flash_.data() + first, last - first + 1);
    if (knobs_.checksumMismatch) sum += 1;
    for (int i = 0; i < 4; ++i) regs_[0x54 + i] = uint8_t(sum >> (8 * i));
  } else if (command == kCmdFinish) {
    ++finished_;
  } else {
    uint32_t n = (command >> 4) & 7;
    if (n == 0) n = 8;
    // ANDing can only clear bits: 0x0F programmed over 0xF0 leaves 0x00, so new data needs an
    // erased sector.
    for (uint32_t i = 0; i < n; ++i) flash_[address + i] &= regs_[0x40 + i];
  }
}

}  // namespace sim
