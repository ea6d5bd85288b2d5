#include "sim/spi/flash_chip.h"

#include <algorithm>
#include <bit>

#include "sim/status_file.h"

namespace sim {
namespace {

constexpr uint8_t kBusy = 0x01, kWel = 0x02, kAaiBit = 0x40;
constexpr uint8_t kWrsr = 0x01, kProgram = 0x02, kRead = 0x03, kWrdi = 0x04, kRdsr = 0x05,
                  kWren = 0x06, kRdsr2 = 0x35, kEwsr = 0x50, kAai = 0xAD;

}  // namespace

SpiFlashChip::SpiFlashChip(SpiPart part, TimeSource now, const std::filesystem::path& contentsFile)
    : part_(std::move(part)), now_(std::move(now)), array_(part_.size, contentsFile) {
  if (!contentsFile.empty()) {
    statusFile_ = StatusFilePath(contentsFile);
    if (const std::optional<SavedStatus> saved = LoadStatusFile(statusFile_)) {
      SetStatus(saved->status, saved->status2);
      statusFromFile_ = true;
    }
  }
  PowerCycle();
}

SpiFlashChip::~SpiFlashChip() {
  FlushStatus();  // the backing file flushes itself
}

void SpiFlashChip::PowerCycle() {
  selected_ = false;
  accepted_ = false;
  wel_ = false;
  ewsrArmed_ = false;
  aai_ = false;
  busy_ = false;
  busyForever_ = false;
  next_ = 0xFF;
  if (part_.powerUpProtected) status_ = uint8_t((status_ & ~part_.srwdMask) | part_.bpMask);
}

void SpiFlashChip::SetStatus(uint8_t status, uint8_t status2) {
  status_ = status & uint8_t(part_.bpMask | part_.srwdMask | part_.otherWritable);
  status2_ = status2;
}

std::vector<uint8_t>& SpiFlashChip::Contents() {
  MarkDirty();
  return array_.Bytes();
}

const std::vector<uint8_t>& SpiFlashChip::Contents() const {
  return array_.Bytes();
}

std::vector<std::filesystem::path> SpiFlashChip::Flush() {
  std::vector<std::filesystem::path> failed;
  if (!array_.Flush()) failed.push_back(array_.File());
  if (!FlushStatus()) failed.push_back(statusFile_);
  return failed;
}

bool SpiFlashChip::FlushStatus() {
  if (!statusDirty_ || statusFile_.empty()) return true;
  if (!SaveStatusFile(statusFile_, SavedStatus{status_, status2_})) return false;
  statusDirty_ = false;
  return true;
}

void SpiFlashChip::MarkDirty() {
  array_.MarkDirty();
}

void SpiFlashChip::Settle() {
  if (busy_ && !busyForever_ && Now() >= busyUntil_) {
    busy_ = false;
    // The latch stays set between the words of an auto-address-increment sequence.
    if (!aai_ && !faults_.welStuck) wel_ = false;
  }
}

bool SpiFlashChip::Busy() {
  Settle();
  return busy_;
}

bool SpiFlashChip::WriteEnabled() {
  Settle();
  return wel_;
}

uint8_t SpiFlashChip::Status() {
  Settle();
  uint8_t s = status_;
  if (busy_) s |= kBusy;
  if (wel_) s |= kWel;
  if (part_.hasAai && aai_) s |= kAaiBit;
  return s;
}

void SpiFlashChip::StartOperation(uint64_t ns) {
  busy_ = true;
  busyForever_ = faults_.neverReady;
  busyUntil_ = now_ ? Now() + ns : 0;
  Settle();
}

bool SpiFlashChip::IdOpcode(uint8_t opcode) const {
  return part_.Id(opcode) != nullptr;
}

bool SpiFlashChip::Accepts(uint8_t opcode) {
  Settle();
  // While an operation runs only the status can be read.
  if (busy_) return opcode == kRdsr || (part_.hasStatus2 && opcode == kRdsr2);
  if (aai_) return opcode == kAai || opcode == kRdsr || opcode == kWrdi;
  switch (opcode) {
    case kWren:
    case kWrdi:
    case kRdsr:
    case kWrsr:
    case kRead:
    case kProgram:
      return true;
    case kRdsr2:
      return part_.hasStatus2;
    case kEwsr:
      return part_.needsEwsr;
    case kAai:
      return part_.hasAai;
    default:
      return part_.Erase(opcode) != nullptr || IdOpcode(opcode);
  }
}

void SpiFlashChip::Select() {
  Settle();
  selected_ = true;
  accepted_ = false;
  count_ = 0;
  address_ = 0;
  data2_.clear();
  next_ = 0xFF;
}

uint8_t SpiFlashChip::Transfer(uint8_t mosi) {
  if (!selected_) return 0xFF;
  uint8_t out = next_;
  uint64_t n = count_++;
  if (n == 0) {
    opcode_ = mosi;
    accepted_ = Accepts(mosi);
    if (accepted_ && opcode_ == kProgram) pageLatch_.assign(part_.pageSize, -1);
  } else if (accepted_) {
    bool aaiFirst = opcode_ == kAai && !aai_;
    bool addressed = opcode_ == kRead || opcode_ == kProgram || aaiFirst || IdOpcode(opcode_) ||
                     (part_.Erase(opcode_) && part_.Erase(opcode_)->size != 0);
    if (addressed && n <= 3) {
      address_ = (address_ << 8 | mosi) & 0xFFFFFF;
      if (n == 3 && opcode_ == kProgram) pageOffset_ = (address_ % part_.size) % part_.pageSize;
    } else if (opcode_ == kProgram) {
      pageLatch_[(pageOffset_ + (n - 4)) % part_.pageSize] = mosi;
    } else if (opcode_ == kWrsr || opcode_ == kAai) {
      if (data2_.size() < 3) data2_.push_back(mosi);
    }
  }
  next_ = accepted_ ? ComputeOutput() : 0xFF;
  return out;
}

uint8_t SpiFlashChip::ComputeOutput() {
  switch (opcode_) {
    case kRdsr:
      return Status();
    case kRdsr2:
      return status2_;
    case kRead:
      return count_ >= 4 ? ReadArray(uint32_t((address_ + (count_ - 4)) % part_.size)) : 0xFF;
    default:
      break;
  }
  const SpiIdCommand* id = part_.Id(opcode_);
  if (!id || count_ < 1u + id->skipBytes) return 0xFF;
  const std::vector<uint8_t>& bytes = faults_.wrongId ? *faults_.wrongId : id->bytes;
  if (bytes.empty()) return 0xFF;
  uint64_t k = count_ - 1 - id->skipBytes;
  if (id->addressSelectsStart) k += address_ & 1;
  if (id->after == SpiIdCommand::After::kHoldLast)
    return bytes[std::min<uint64_t>(k, bytes.size() - 1)];
  return bytes[k % bytes.size()];
}

void SpiFlashChip::Deselect(bool atByteBoundary) {
  if (!selected_) return;
  selected_ = false;
  bool ewsr = accepted_ && opcode_ == kEwsr && count_ == 1 && atByteBoundary;
  if (accepted_ && atByteBoundary) Execute();
  // Status write must be the very next command after EWSR.
  if (count_ > 0) ewsrArmed_ = ewsr;
  accepted_ = false;
  next_ = 0xFF;
}

uint8_t SpiFlashChip::ReadArray(uint32_t address) const {
  uint8_t v = array_.Bytes()[address];
  for (const auto& s : faults_.stuckBits)
    if (s.address == address) v = s.high ? uint8_t(v | s.mask) : uint8_t(v & ~s.mask);
  return v;
}

void SpiFlashChip::ProgramByte(uint32_t address, uint8_t value) {
  array_.Bytes()[address % part_.size] &= value;
  MarkDirty();
}

bool SpiFlashChip::Protected(uint32_t address, uint32_t length) {
  if (part_.bpMask == 0) return false;
  int shift = std::countr_zero(part_.bpMask);
  uint32_t bp = uint32_t(status_ & part_.bpMask) >> shift;
  uint32_t maxBp = uint32_t(part_.bpMask) >> shift;
  if (bp == 0) return false;
  uint64_t covered = part_.size;
  if (bp < maxBp)
    covered =
        std::min<uint64_t>(part_.size, uint64_t(part_.size >> part_.bpSmallestLog2) << (bp - 1));
  uint64_t start = part_.size - covered;
  return uint64_t(address) + length > start;
}

void SpiFlashChip::Execute() {
  switch (opcode_) {
    case kWren:
      if (count_ == 1 && !faults_.welNeverSets) wel_ = true;
      return;
    case kWrdi:
      if (count_ == 1) {
        wel_ = wel_ && faults_.welStuck;
        aai_ = false;
      }
      return;
    case kWrsr: {
      size_t n = count_ - 1;
      if (n != 1 && !(part_.hasStatus2 && n == 2)) return;
      bool viaEwsr = part_.needsEwsr && ewsrArmed_;
      bool viaWren = (!part_.needsEwsr || part_.ewsrOrWren) && wel_;
      if ((!viaEwsr && !viaWren) || ((status_ & part_.srwdMask) && wpAsserted_)) {
        ++counters_.refused;
        return;
      }
      if (!faults_.statusWritesIgnored) {
        const uint8_t before = status_, before2 = status2_;
        uint8_t writable = part_.bpMask | part_.srwdMask | part_.otherWritable;
        status_ = uint8_t((status_ & ~writable) | (data2_[0] & writable));
        if (n == 2)
          status2_ =
              uint8_t((status2_ & ~part_.status2Writable) | (data2_[1] & part_.status2Writable));
        if (status_ != before || status2_ != before2) statusDirty_ = true;
      }
      ++counters_.statusWrites;
      StartOperation(part_.statusWriteNs);
      return;
    }
    case kProgram: {
      if (count_ < 5 || !wel_) return;
      uint32_t base = (address_ % part_.size) / part_.pageSize * part_.pageSize;
      if (Protected(base, part_.pageSize)) {
        ++counters_.refused;
        return;
      }
      for (uint32_t i = 0; i < part_.pageSize; ++i)
        if (pageLatch_[i] >= 0) ProgramByte(base + i, uint8_t(pageLatch_[i]));
      ++counters_.programs;
      StartOperation(part_.pageProgramNs);
      return;
    }
    case kAai: {
      if (!aai_) {
        if (count_ != 6 || !wel_) return;
        aaiAddress_ = (address_ % part_.size) & ~1u;
      } else if (count_ != 3) {
        return;
      }
      if (Protected(aaiAddress_, 2)) {
        ++counters_.refused;
        aai_ = false;
        wel_ = false;
        return;
      }
      ProgramByte(aaiAddress_, data2_[0]);
      ProgramByte(aaiAddress_ + 1, data2_[1]);
      ++counters_.programs;
      aaiAddress_ += 2;
      aai_ = aaiAddress_ < part_.size;  // the sequence ends at the top of the array
      StartOperation(part_.aaiWordNs);
      return;
    }
    default:
      break;
  }
  const SpiEraseCommand* erase = part_.Erase(opcode_);
  if (!erase || count_ != (erase->size ? 4u : 1u) || !wel_) return;
  uint32_t base = 0, length = part_.size;
  if (erase->size) {
    length = std::min(erase->size, part_.size);
    base = (address_ % part_.size) / length * length;
  }
  // A chip erase needs every block-protect bit clear.
  bool refused = erase->size ? Protected(base, length) : (status_ & part_.bpMask) != 0;
  if (refused) {
    ++counters_.refused;
    return;
  }
  std::fill_n(array_.Bytes().begin() + base, length, uint8_t(0xFF));
  MarkDirty();
  ++counters_.erases;
  StartOperation(erase->timeNs);
}

}  // namespace sim
