#pragma once
// The SiI1930 microcontroller as its I2C slave port and its two control lines present it.
//
// Register map (one register pointer, set by the first byte after the write address and
// incremented by every data byte written or read):
//   0x1D, 0x1E  firmware version, high and low byte. A write to 0x1E latches the running
//               firmware's version into both; before the first latch they read 0.
//   0x40-0x47   data bytes of a program command
//   0x48        reserved (reads 0)
//   0x49        command (write) / status (read): 0 idle, 0xFF busy, 4 command finished,
//               2 command refused (unknown command, or an address outside the flash)
//   0x4A, 0x4B  flash address, low and high byte
//   0x4C, 0x4D  reserved
//   0x50-0x53   checksum range: first and last code-space address, little-endian words; the
//               flash shows in code space from 0x4000 on
//   0x54-0x57   checksum result (Adler-32), least significant byte first; read-only
// A command written to 0x49 starts when the write transfer ends (STOP or repeated START), so
// the block from 0x40 to 0x4D can carry the data, the command and the address in one transfer.
// Commands: 0x81 erase the 128-byte sector that holds the address; 0x82 checksum of the
// range; 0x07 finish the update (commits the new firmware); 0x?B program: bits 4-6 are the byte
// count (0 means 8), the bytes from 0x40 go to the flash from the address on (programming only
// clears bits).
//
// The command registers 0x40-0x57 exist only in programming mode, which lasts while the
// program line is low; outside it they do not acknowledge written bytes and read as 0xFF.
// While a command runs, writes to them are not acknowledged either, and the status reads 0xFF.
// The slave port itself keeps answering in both cases: the address and the register byte are
// acknowledged, so a master that polls the address after a write gets it at once.
// With the reset line low the controller is held in reset: it answers nothing on the bus, and
// a running command is lost. After reset is released it boots for `bootMs` before it answers.
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/i2c/device.h"

namespace sim {

struct Sii1930Timing {
  uint64_t sectorEraseUs = 20000;
  uint64_t programByteUs = 20;
  uint64_t checksumUsPerKiB = 100000;  // per started KiB of the range
  uint64_t finishUs = 1500000;
  uint64_t bootUs = 200000;
};

struct Sii1930Knobs {
  bool checksumMismatch = false;  // the result is off by one from the flash's true sum
  uint8_t stuckCommand = 0;       // this command code (0x81, 0x82, 0x07, or 0x0B for any
                                  // program) never finishes; 0: none
};

class Sii1930 final : public I2cDevice {
 public:
  using TimeSource = std::function<uint64_t()>;  // virtual nanoseconds
  static constexpr uint32_t kFlashSize = 0x8000;
  static constexpr uint32_t kSectorSize = 128;
  static constexpr uint32_t kCodeBase = 0x4000;

  // `address` is the 7-bit slave address.
  Sii1930(uint8_t address, uint16_t version, TimeSource now, Sii1930Timing timing = {});

  // I2C slave port.
  void Start() override;
  void Stop() override;
  bool Write(uint8_t byte) override;
  uint8_t Read() override;
  void ReadAcknowledged(bool ack) override;

  // Control lines (true = high). Both idle high.
  void SetResetLine(bool high);
  void SetProgramLine(bool high);

  // The flash array, with a command whose time is up completed first.
  std::vector<uint8_t>& Flash() {
    Update();
    return flash_;
  }
  Sii1930Knobs& Knobs() { return knobs_; }
  bool ProgrammingMode() const { return !inReset_ && !programHigh_; }
  bool InReset() const { return inReset_; }
  uint64_t Restarts() const { return restarts_; }
  uint64_t FinishedUpdates() const { return finished_; }
  uint64_t CommandsStarted() const { return commands_; }
  uint8_t Address() const { return address_; }

 private:
  enum class Phase { kIdle, kAddress, kRegister, kWriteData, kReadData, kIgnore };
  void Update();
  bool Answers() const;
  bool Busy() const { return busy_; }
  void StartCommand();
  void Complete();
  uint8_t RegisterValue(uint8_t reg) const;
  bool CommandRegister(uint8_t reg) const { return reg >= 0x40 && reg <= 0x57; }

  uint8_t address_;
  uint16_t version_;
  TimeSource now_;
  Sii1930Timing timing_;
  Sii1930Knobs knobs_;
  std::vector<uint8_t> flash_;
  uint8_t regs_[256] = {};
  uint16_t latchedVersion_ = 0;
  uint8_t status_ = 0;
  Phase phase_ = Phase::kIdle;
  uint8_t pointer_ = 0;
  bool commandWritten_ = false;
  bool busy_ = false;
  uint8_t runningCommand_ = 0;
  uint64_t doneAtNs_ = 0;
  uint64_t bootDoneNs_ = 0;
  bool inReset_ = false, programHigh_ = true;
  uint64_t restarts_ = 0, finished_ = 0, commands_ = 0;
};

// Adler-32 (zlib's), over the bytes the controller sums.
uint32_t Adler32Of(const uint8_t* data, size_t length);

}  // namespace sim
