#include "support/sim_session.h"

#include <cstdio>

#include "hwaccess/hwaccess.h"

namespace hwtest {

SimSession::SimSession(const std::string& machineJson, bool open)
    : machine_(sim::Machine::FromJson(machineJson)) {
  services_.emplace(machine_->Services());
  SetMmioBase(0);
  if (open) opened_ = OpenHardwareAccess() == 1;
  machine_->Log().Clear();
}

SimSession::~SimSession() {
  CloseHardwareAccess();
  SetMmioBase(0);
}

std::vector<std::string> SimSession::BusRequests() const {
  std::vector<std::string> out;
  char line[96];
  for (const sim::Access& a : machine_->Log().Entries()) {
    switch (a.kind) {
      case sim::AccessKind::kMemoryRead:
        std::snprintf(line, sizeof line, "R 0x%llx/%u", (unsigned long long)a.address, a.width);
        break;
      case sim::AccessKind::kMemoryWrite:
        std::snprintf(line, sizeof line, "W 0x%llx/%u=0x%llx", (unsigned long long)a.address,
                      a.width, (unsigned long long)a.value);
        break;
      case sim::AccessKind::kConfigRead:
      case sim::AccessKind::kConfigWrite:
        std::snprintf(line, sizeof line, "%s 0x%x:%x.%x+0x%x/%u",
                      a.kind == sim::AccessKind::kConfigRead ? "CR" : "CW",
                      unsigned(a.address >> 20 & 0xFF), unsigned(a.address >> 15 & 31),
                      unsigned(a.address >> 12 & 7), unsigned(a.address & 0xFFF), a.width);
        break;
      case sim::AccessKind::kPortRead:
        std::snprintf(line, sizeof line, "P 0x%llx", (unsigned long long)a.address);
        break;
      default:
        continue;
    }
    out.emplace_back(line);
  }
  return out;
}

}  // namespace hwtest
