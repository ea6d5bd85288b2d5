#include "spi_rig.h"

#include <algorithm>
#include <cstring>

namespace spitest {
namespace {

constexpr uint32_t kPairs[][2] = {{0x38, 0x3C}, {0x208, 0x20C}};

bool IsIndex(uint32_t offset) {
  for (auto& p : kPairs)
    if (p[0] == offset) return true;
  return false;
}
uint32_t IndexFor(uint32_t data) {
  for (auto& p : kPairs)
    if (p[1] == data) return p[0];
  return 0;
}

}  // namespace

class RigOps final : public flash::ImageOps {
 public:
  explicit RigOps(SpiRig& rig) : rig_(rig) {}
  uint32_t ReadRegister(flash::CFlash&, uint32_t offset) override { return rig_.Read(offset); }
  uint32_t WriteRegister(flash::CFlash&, uint32_t offset, uint32_t value) override {
    rig_.Write(offset, value);
    return 0;
  }
  uint8_t ReadRomByte(flash::CFlash&, uint64_t offset) override {
    ++rig_.romBytesRead;
    if (!rig_.rom_ || offset >= rig_.rom_->Contents().size()) return 0xFF;
    return rig_.rom_->Contents()[offset];
  }
  uint64_t ReadRomBlock(flash::CFlash&, uint64_t offset, uint64_t length, uint8_t* dest) override {
    if (!rig_.rom_) return 0;
    const auto& c = rig_.rom_->Contents();
    for (uint64_t i = 0; i < length; ++i) dest[i] = offset + i < c.size() ? c[offset + i] : 0xFF;
    rig_.romBytesRead += length;
    return length;
  }
  uint64_t RomWindowBytes(flash::CFlash&) override {
    return rig_.rom_ ? rig_.rom_->Contents().size() : 0;
  }

 private:
  SpiRig& rig_;
};

SpiRig::SpiRig()
    : services_([this] {
        platform::Services s;
        s.clock = &clock;
        return s;
      }()) {
  flash::CFlash::Init(ctx);
  ctx.SetOps(std::make_unique<RigOps>(*this));
  ctx.registerBase = 1;  // "mapped"
}

SpiRig::~SpiRig() {
  flash::CFlash::Deinit(ctx);
}

sim::RegisterBlock* SpiRig::Find(std::vector<sim::RegisterBlock*>& list, uint32_t offset) {
  for (auto* b : list)
    if (b->Claims(offset)) return b;
  return nullptr;
}

uint32_t SpiRig::ReadIndirectSpace(uint32_t offset) {
  if (auto* b = Find(indirectBlocks_, offset)) return b->Read32(offset);
  auto it = plainIndirect_.find(offset);
  return it == plainIndirect_.end() ? 0 : it->second;
}

void SpiRig::WriteIndirectSpace(uint32_t offset, uint32_t value) {
  if (auto* b = Find(indirectBlocks_, offset)) return b->Write32(offset, value);
  plainIndirect_[offset] = value;
}

uint32_t SpiRig::Read(uint32_t offset) {
  clock.ChargeAccess();
  uint32_t value;
  bool indirect = false;
  uint32_t logged = offset;
  if (uint32_t index = IndexFor(offset)) {
    logged = plain_[index];
    value = ReadIndirectSpace(logged);
    indirect = true;
  } else if (auto* b = Find(blocks_, offset)) {
    value = b->Read32(offset);
  } else {
    auto it = plain_.find(offset);
    value = it == plain_.end() ? 0 : it->second;
  }
  ++accesses;
  if (logging) log.push_back({RegAccess::kRead, logged, value, indirect});
  return value;
}

void SpiRig::Write(uint32_t offset, uint32_t value) {
  clock.ChargeAccess();
  if (IsIndex(offset)) {
    plain_[offset] = value;
    ++accesses;
    return;
  }
  if (uint32_t index = IndexFor(offset)) {
    WriteIndirectSpace(plain_[index], value);
    ++accesses;
    if (logging) log.push_back({RegAccess::kWrite, plain_[index], value, true});
    return;
  }
  if (auto* b = Find(blocks_, offset)) {
    b->Write32(offset, value);
  } else {
    plain_[offset] = value;
  }
  ++accesses;
  if (logging) log.push_back({RegAccess::kWrite, offset, value, false});
}

}  // namespace spitest
