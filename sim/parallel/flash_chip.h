#pragma once
// A byte-wide parallel flash or EEPROM with the JEDEC software command set, as its datasheet
// describes it, seen from its own pins: an address on A0-An and a byte on DQ0-DQ7 per read or
// write cycle. Commands are write cycles at 0x5555 and 0x2AAA (A14-A0 decoded, the higher
// lines ignored): the unlock AA/55, then 90 (ID mode: maker code at A0 = 0, device code at
// A0 = 1), F0 (back to the array; also accepted as a single cycle), A0 (program), or 80 and a
// second unlock with 10 (chip erase).
//
// Two kinds of part:
// - byte-program flash (page size 0): A0 arms one byte program; programming only clears bits,
//   and chip erase is the only way back to 0xFF.
// - page-write parts (page size > 0): A0 opens a page load; the following writes load bytes of
//   one page (the page of the first byte), and the write cycle starts when the page is full,
//   when the byte-load window after the last byte expires, or at the first read. The page is
//   erased and written whole: bytes that were not loaded read 0xFF afterwards.
// While a program, page write or erase runs, the part ignores writes and every read answers
// the status, not data: DQ7 the complement of bit 7 of the byte being written (0 during an
// erase) and DQ6 toggling from one read to the next.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/chip_array.h"
namespace sim {

struct ParallelFlashPart {
  uint8_t maker = 0xBF;
  uint8_t device = 0xB5;
  uint32_t size = 0x20000;  // a power of two
  uint32_t pageSize = 0;    // 0: byte-program flash; else the page of a page-write part
  uint64_t byteProgramNs = 20000;
  uint64_t pageWriteNs = 10000000;
  uint64_t byteLoadNs = 150000;  // longest gap between two bytes of one page load
  uint64_t chipEraseNs = 100000000;
};

struct ParallelFlashFaults {
  bool eraseNeverEnds = false;
  std::optional<std::array<uint8_t, 2>> wrongId;  // maker and device code that ID mode answers
  struct StuckBit {
    uint32_t address = 0;
    uint8_t mask = 0;
    bool high = false;  // the bits read 1 (else 0) whatever was programmed or erased
  };
  std::vector<StuckBit> stuckBits;
};

class ParallelFlashChip {
 public:
  // Virtual nanoseconds. Without a time source every operation finishes at once.
  using TimeSource = std::function<uint64_t()>;

  // With a contents file the array is loaded from it (a missing file reads erased) and
  // written back by Flush() and at destruction.
  explicit ParallelFlashChip(ParallelFlashPart part, TimeSource now = {},
                             const std::filesystem::path& contentsFile = {});
  ~ParallelFlashChip();
  ParallelFlashChip(const ParallelFlashChip&) = delete;
  ParallelFlashChip& operator=(const ParallelFlashChip&) = delete;

  // One bus cycle on the chip's own lines (the address is taken modulo the size).
  uint8_t Read(uint32_t address);
  void Write(uint32_t address, uint8_t data);

  bool Busy();
  bool InIdMode() const { return mode_ == Mode::kId; }

  // Back door to the array.
  std::vector<uint8_t>& Contents();
  const std::vector<uint8_t>& Contents() const;
  // Writes the changed contents file; returns it when it could not be written.
  std::vector<std::filesystem::path> Flush();

  const ParallelFlashPart& Part() const { return part_; }
  ParallelFlashFaults& Faults() { return faults_; }

  struct Counters {
    uint64_t bytePrograms = 0, pageWrites = 0, chipErases = 0, ignoredWrites = 0;
  };
  const Counters& Stats() const { return counters_; }

 private:
  enum class Mode { kArray, kId };
  enum class Step { kIdle, kUnlocked1, kUnlocked2, kProgram, kEraseSetup, kErase1, kErase2 };

  uint64_t Now() const { return now_ ? now_() : 0; }
  void Settle();
  void StartBusy(uint64_t from, uint64_t ns, uint8_t target);
  void CommitPage(uint64_t at);
  void Command(uint32_t address, uint8_t data);
  uint8_t ArrayByte(uint32_t address) const;
  uint8_t StatusByte();

  ParallelFlashPart part_;
  TimeSource now_;
  ChipArray array_;
  ParallelFlashFaults faults_;
  Counters counters_;

  Mode mode_ = Mode::kArray;
  Step step_ = Step::kIdle;
  bool busy_ = false;
  bool busyForever_ = false;
  uint64_t busyUntil_ = 0;
  uint8_t busyTarget_ = 0xFF;  // the byte being written; DQ7 shows its complement
  bool toggle_ = false;

  // The page load of a page-write part.
  bool loading_ = false;
  uint32_t pageBase_ = 0;
  uint64_t lastLoadNs_ = 0;
  std::vector<int16_t> page_;  // -1 = not loaded
};

}  // namespace sim
