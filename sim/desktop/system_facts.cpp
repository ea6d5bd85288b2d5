// The simulated processor's CPUID leaves and the memory record, as scripted.
#include "sim/machine_impl.h"

namespace sim {

bool SimSystem::GlobalMemoryStatus(platform::MemoryStatusRecord* status) {
  // The system refuses a record whose length field is not the record's size.
  if (status->length != sizeof(platform::MemoryStatusRecord)) {
    journal_.Write("memory-status refused: length " + std::to_string(status->length));
    return false;
  }
  if (!memory) {
    journal_.Write("memory-status failed");
    return false;
  }
  *status = *memory;
  status->length = sizeof(platform::MemoryStatusRecord);
  journal_.Write("memory-status total=" + std::to_string(memory->totalPhysical) +
                 " available=" + std::to_string(memory->availablePhysical));
  return true;
}

platform::CpuidRegisters SimSystem::Cpuid(uint32_t leaf) {
  auto get = [&](uint32_t l) {
    auto it = cpuid.find(l);
    return it == cpuid.end() ? platform::CpuidRegisters{} : it->second;
  };
  const uint32_t basicMax = get(0).eax;
  const uint32_t extendedMax = get(0x80000000).eax;
  // A leaf beyond its range's highest answers as the highest basic leaf does.
  const bool beyond = leaf < 0x80000000 ? leaf > basicMax : leaf > extendedMax;
  platform::CpuidRegisters r = get(beyond ? basicMax : leaf);
  journal_.Write("cpuid " + Hex(leaf) + (beyond ? " beyond the highest leaf" : ""));
  return r;
}

}  // namespace sim
