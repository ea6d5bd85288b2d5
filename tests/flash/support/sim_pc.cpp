#include "sim_pc.h"

#include <filesystem>

#include "flash_fixture.h"
#include "hwaccess/hwaccess.h"

namespace flashtest {

SimPc::SimPc(const std::string& devices, const char* typeTableText) {
  machine_ = sim::Machine::FromJson("{\"devices\": " + devices + "}",
                                    std::filesystem::temp_directory_path());
  services_ = std::make_unique<platform::ScopedServices>(machine_->Services());
  OpenHardwareAccess();
  ctx_ = MakeContext(typeTableText);
}

SimPc::~SimPc() {
  flash::CFlash::Deinit(*ctx_);
  ctx_.reset();
  CloseHardwareAccess();
}

std::vector<SimPc::ConfigWrite> SimPc::ConfigWrites(uint8_t bus) const {
  std::vector<ConfigWrite> out;
  uint64_t base = machine_->EcamBase() + (uint64_t(bus) << 20);
  for (const sim::Access& a : machine_->Log().OfKind(sim::AccessKind::kMemoryWrite))
    if (a.address >= base && a.address < base + 0x1000)
      out.push_back({uint16_t(a.address - base), a.width, a.value});
  return out;
}

size_t SimPc::RegisterReads(uint32_t offset) const {
  size_t n = 0;
  for (const sim::Access& a : machine_->Log().OfKind(sim::AccessKind::kViewRead))
    if (a.address == ctx_->registerPhysical + offset) ++n;
  return n;
}

}  // namespace flashtest
