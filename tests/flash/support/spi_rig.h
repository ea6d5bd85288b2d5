#pragma once
// A flash context wired straight to device models, without a PCI board: register accesses go to
// the attached register blocks (or plain storage), two index/data pairs (0x38/0x3C and
// 0x208/0x20C) reach an indirect space with blocks of its own, the ROM aperture shows the chip's
// array, and the machine's virtual clock drives time and sleeps.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "flash/flash_context.h"
#include "flash/hardware_ops.h"
#include "platform/services.h"
#include "sim/register_block.h"
#include "sim/spi/flash_chip.h"
#include "sim/virtual_clock.h"

namespace spitest {

struct RegAccess {
  enum Kind { kRead, kWrite } kind;
  uint32_t offset;
  uint32_t value;
  bool indirect = false;
  bool operator==(const RegAccess&) const = default;
};

class SpiRig {
 public:
  SpiRig();
  ~SpiRig();

  flash::CFlash ctx;
  sim::VirtualClock clock;

  void Attach(sim::RegisterBlock& block) { blocks_.push_back(&block); }
  void AttachIndirect(sim::RegisterBlock& block) { indirectBlocks_.push_back(&block); }
  // The ROM aperture shows this chip's array (nothing before it is set).
  void ShowRom(sim::SpiFlashChip* chip) { rom_ = chip; }

  // Plain storage, without logging.
  uint32_t& Reg(uint32_t offset) { return plain_[offset]; }
  uint32_t& IndirectReg(uint32_t offset) { return plainIndirect_[offset]; }

  // Register accesses since the last Clear (the index/data pair accesses themselves are shown
  // as one indirect access).
  std::vector<RegAccess> log;
  bool logging = true;
  uint64_t accesses = 0;  // register accesses, logged or not
  uint64_t romBytesRead = 0;
  void ClearLog() { log.clear(); }

  uint32_t Read(uint32_t offset);
  void Write(uint32_t offset, uint32_t value);

 private:
  sim::RegisterBlock* Find(std::vector<sim::RegisterBlock*>& list, uint32_t offset);
  uint32_t ReadIndirectSpace(uint32_t offset);
  void WriteIndirectSpace(uint32_t offset, uint32_t value);
  friend class RigOps;

  platform::ScopedServices services_;
  std::vector<sim::RegisterBlock*> blocks_, indirectBlocks_;
  std::map<uint32_t, uint32_t> plain_, plainIndirect_;
  sim::SpiFlashChip* rom_ = nullptr;
};

// Builds a time source for a chip from the rig's clock.
inline sim::SpiFlashChip::TimeSource ChipTime(sim::VirtualClock& clock) {
  return [&clock] { return clock.NowNs(); };
}

}  // namespace spitest
