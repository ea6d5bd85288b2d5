#include "sim/parallel/flash_chip.h"

#include <algorithm>

namespace sim {
namespace {

constexpr uint32_t kCommandLines = 0x7FFF;  // A14-A0
constexpr uint32_t kUnlock1 = 0x5555, kUnlock2 = 0x2AAA;
constexpr uint8_t kIdEntry = 0x90, kReset = 0xF0, kProgram = 0xA0, kEraseSetup = 0x80,
                  kChipErase = 0x10;
constexpr uint8_t kDq7 = 0x80, kDq6 = 0x40;

}  // namespace

ParallelFlashChip::ParallelFlashChip(ParallelFlashPart part, TimeSource now,
                                     const std::filesystem::path& contentsFile)
    : part_(part), now_(std::move(now)), array_(part_.size, contentsFile) {
  if (part_.pageSize) page_.assign(part_.pageSize, -1);
}

ParallelFlashChip::~ParallelFlashChip() = default;  // the backing file flushes itself

std::vector<uint8_t>& ParallelFlashChip::Contents() {
  array_.MarkDirty();
  return array_.Bytes();
}

const std::vector<uint8_t>& ParallelFlashChip::Contents() const {
  return array_.Bytes();
}

std::vector<std::filesystem::path> ParallelFlashChip::Flush() {
  if (array_.Flush()) return {};
  return {array_.File()};
}

// Time-driven changes: a page load whose byte-load window ran out starts its write cycle then,
// and an operation whose time is up is over.
void ParallelFlashChip::Settle() {
  if (loading_ && Now() >= lastLoadNs_ + part_.byteLoadNs)
    CommitPage(lastLoadNs_ + part_.byteLoadNs);
  if (busy_ && !busyForever_ && Now() >= busyUntil_) busy_ = false;
}

bool ParallelFlashChip::Busy() {
  Settle();
  return busy_;
}

void ParallelFlashChip::StartBusy(uint64_t from, uint64_t ns, uint8_t target) {
  busy_ = true;
  busyForever_ = false;
  busyUntil_ = from + ns;
  busyTarget_ = target;
}

void ParallelFlashChip::CommitPage(uint64_t at) {
  loading_ = false;
  uint8_t last = 0xFF;
  for (uint32_t i = 0; i < part_.pageSize; ++i) {
    uint8_t v = page_[i] < 0 ? 0xFF : uint8_t(page_[i]);
    array_.Bytes()[pageBase_ + i] = v;
    if (page_[i] >= 0) last = v;
    page_[i] = -1;
  }
  array_.MarkDirty();
  ++counters_.pageWrites;
  StartBusy(at, part_.pageWriteNs, last);
}

uint8_t ParallelFlashChip::ArrayByte(uint32_t address) const {
  uint8_t v = array_.Bytes()[address];
  for (const auto& s : faults_.stuckBits)
    if (s.address == address) v = s.high ? uint8_t(v | s.mask) : uint8_t(v & ~s.mask);
  return v;
}

uint8_t ParallelFlashChip::StatusByte() {
  uint8_t v = uint8_t((~busyTarget_ & kDq7) | (toggle_ ? kDq6 : 0));
  toggle_ = !toggle_;
  return v;
}

uint8_t ParallelFlashChip::Read(uint32_t address) {
  address &= part_.size - 1;
  // A read ends a page load: the write cycle starts now.
  if (loading_) {
    Settle();
    if (loading_) CommitPage(Now());
  }
  Settle();
  if (busy_) return StatusByte();
  if (mode_ == Mode::kId) {
    if (faults_.wrongId) return (*faults_.wrongId)[address & 1];
    return (address & 1) ? part_.device : part_.maker;
  }
  return ArrayByte(address);
}

void ParallelFlashChip::Write(uint32_t address, uint8_t data) {
  address &= part_.size - 1;
  Settle();
  if (busy_) {
    ++counters_.ignoredWrites;
    return;
  }
  if (loading_) {
    // Every write of a page load is data; the page is the one of the first byte.
    page_[address % part_.pageSize] = data;
    lastLoadNs_ = Now();
    if (std::none_of(page_.begin(), page_.end(), [](int16_t b) { return b < 0; }))
      CommitPage(Now());
    return;
  }
  if (step_ == Step::kProgram) {
    step_ = Step::kIdle;
    if (part_.pageSize) {
      loading_ = true;
      pageBase_ = address - address % part_.pageSize;
      page_[address % part_.pageSize] = data;
      lastLoadNs_ = Now();
      if (part_.pageSize == 1) CommitPage(Now());
      return;
    }
    array_.Bytes()[address] &= data;  // programming only clears bits
    array_.MarkDirty();
    ++counters_.bytePrograms;
    StartBusy(Now(), part_.byteProgramNs, data);
    return;
  }
  Command(address, data);
}

// The command state machine; a cycle that does not continue a sequence drops it.
void ParallelFlashChip::Command(uint32_t address, uint8_t data) {
  const uint32_t a = address & kCommandLines;
  if (data == kReset && (step_ == Step::kIdle || (step_ == Step::kUnlocked2 && a == kUnlock1))) {
    mode_ = Mode::kArray;
    step_ = Step::kIdle;
    return;
  }
  switch (step_) {
    case Step::kIdle:
    case Step::kEraseSetup:
      if (a == kUnlock1 && data == 0xAA) {
        step_ = step_ == Step::kIdle ? Step::kUnlocked1 : Step::kErase1;
        return;
      }
      break;
    case Step::kUnlocked1:
    case Step::kErase1:
      if (a == kUnlock2 && data == 0x55) {
        step_ = step_ == Step::kUnlocked1 ? Step::kUnlocked2 : Step::kErase2;
        return;
      }
      break;
    case Step::kUnlocked2:
      if (a != kUnlock1) break;
      if (data == kIdEntry) {
        mode_ = Mode::kId;
        step_ = Step::kIdle;
        return;
      }
      if (data == kProgram && mode_ == Mode::kArray) {
        step_ = Step::kProgram;
        return;
      }
      if (data == kEraseSetup && mode_ == Mode::kArray) {
        step_ = Step::kEraseSetup;
        return;
      }
      break;
    case Step::kErase2:
      if (a == kUnlock1 && data == kChipErase) {
        std::fill(array_.Bytes().begin(), array_.Bytes().end(), uint8_t(0xFF));
        array_.MarkDirty();
        ++counters_.chipErases;
        StartBusy(Now(), part_.chipEraseNs, 0xFF);
        busyForever_ = faults_.eraseNeverEnds;
        step_ = Step::kIdle;
        return;
      }
      break;
    case Step::kProgram:
      break;
  }
  step_ = Step::kIdle;
}

}  // namespace sim
