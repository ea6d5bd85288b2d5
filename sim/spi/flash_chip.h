#pragma once
// An SPI NOR flash chip as its datasheet describes it, seen from its pins at byte level: chip
// select falls (Select), bytes are exchanged full duplex (Transfer), chip select rises
// (Deselect). Commands that change the array or the status register start at the rising edge
// of chip select and keep the chip busy for their typical time on the machine's virtual clock;
// while busy, only the status reads are answered. A front end that shifts bits
// (sim/spi/pin_block.h) reads OutputByte() to know what the chip drives during the next byte.
//
// What a command that the chip ignores (an unknown opcode, a command while busy, a command
// refused by protection) puts on the data-out line is the pulled-up idle level: 0xFF.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/chip_array.h"
#include "sim/spi/parts.h"

namespace sim {

struct SpiFlashFaults {
  bool neverReady = false;                      // program, erase and status writes never finish
  bool statusWritesIgnored = false;             // status writes are accepted but change nothing
  bool welNeverSets = false;                    // write enable is taken but the latch stays 0
  bool welStuck = false;                        // once set, the latch never clears again
  std::optional<std::vector<uint8_t>> wrongId;  // every ID command answers these bytes
  struct StuckBit {
    uint32_t address = 0;
    uint8_t mask = 0;   // the stuck bits of that byte
    bool high = false;  // they read 1 (else 0), whatever was programmed or erased
  };
  std::vector<StuckBit> stuckBits;
};

class SpiFlashChip {
 public:
  // Virtual nanoseconds. Without a time source every operation finishes at once.
  using TimeSource = std::function<uint64_t()>;

  // With a contents file the array is loaded from it (a missing file reads erased) and
  // written back by Flush() and at destruction; so are the non-volatile status bits, in the
  // status file beside it (sim/status_file.h), once a status write has changed them.
  explicit SpiFlashChip(SpiPart part, TimeSource now = {},
                        const std::filesystem::path& contentsFile = {});
  ~SpiFlashChip();
  SpiFlashChip(const SpiFlashChip&) = delete;
  SpiFlashChip& operator=(const SpiFlashChip&) = delete;

  // The SPI bus.
  void Select();
  uint8_t Transfer(uint8_t mosi);
  // Chip select rising in the middle of a byte cancels the command.
  void Deselect(bool atByteBoundary = true);
  // The byte the chip shifts out during the next Transfer.
  uint8_t OutputByte() const { return next_; }

  // WP# driven low.
  void SetWriteProtect(bool asserted) { wpAsserted_ = asserted; }
  // Power off and on: latches and any operation in progress are lost; parts that have it come
  // up with their block protection set.
  void PowerCycle();

  // Status registers as the chip would report them now.
  uint8_t Status();
  uint8_t Status2() const { return status2_; }
  bool Busy();
  bool WriteEnabled();
  bool InAai() const { return aai_; }
  // Back door (no protection, no busy time): the non-volatile bits of the status registers.
  // Not saved by itself: only the chip's own status writes go to the status file.
  void SetStatus(uint8_t status, uint8_t status2 = 0);
  // The status registers came from the status file, what earlier runs left.
  bool StatusFromFile() const { return statusFromFile_; }

  // Back door to the array.
  std::vector<uint8_t>& Contents();
  const std::vector<uint8_t>& Contents() const;
  // Writes the changed contents and status files; returns those that could not be written.
  std::vector<std::filesystem::path> Flush();

  const SpiPart& Part() const { return part_; }
  SpiFlashFaults& Faults() { return faults_; }

  // Commands executed since construction (accepted at chip select's rising edge), for tests
  // that count erases or programs.
  struct Counters {
    uint64_t programs = 0, erases = 0, statusWrites = 0, refused = 0;
  };
  const Counters& Stats() const { return counters_; }

 private:
  uint64_t Now() const { return now_ ? now_() : 0; }
  void Settle();
  bool Accepts(uint8_t opcode);
  void Execute();
  void StartOperation(uint64_t ns);
  uint8_t ComputeOutput();
  uint8_t ReadArray(uint32_t address) const;
  void ProgramByte(uint32_t address, uint8_t value);
  bool Protected(uint32_t address, uint32_t length);
  bool IdOpcode(uint8_t opcode) const;
  void MarkDirty();
  bool FlushStatus();

  SpiPart part_;
  TimeSource now_;
  ChipArray array_;
  SpiFlashFaults faults_;
  Counters counters_;

  // Status: non-volatile bits (BP, SRWD, ...) in status_, latches apart.
  uint8_t status_ = 0;
  uint8_t status2_ = 0;
  std::filesystem::path statusFile_;  // empty without a contents file
  bool statusFromFile_ = false;
  bool statusDirty_ = false;
  bool wel_ = false;
  bool ewsrArmed_ = false;
  bool aai_ = false;
  uint32_t aaiAddress_ = 0;
  bool wpAsserted_ = false;
  bool busy_ = false;
  bool busyForever_ = false;
  uint64_t busyUntil_ = 0;

  // The command in progress (between Select and Deselect).
  bool selected_ = false;
  bool accepted_ = false;
  uint8_t opcode_ = 0;
  uint64_t count_ = 0;  // bytes received
  uint32_t address_ = 0;
  uint8_t next_ = 0xFF;
  std::vector<uint8_t> data2_;      // status or AAI data bytes
  std::vector<int16_t> pageLatch_;  // page program buffer, -1 = not loaded
  uint32_t pageOffset_ = 0;
};

}  // namespace sim
