#pragma once
// The device kinds every machine can use without a model of its own: the host bridge, a
// PCI-to-PCI bridge (root port) and a plain endpoint whose BARs are memory.
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "sim/device_kinds.h"
#include "sim/sparse_memory.h"

namespace sim {

class PciBridge : public PciFunction {
 public:
  PciBridge(uint16_t vendorId, uint16_t deviceId, uint8_t secondary, uint8_t subordinate,
            bool vgaEnable);
};

// An endpoint described entirely by the machine file; each BAR is plain memory (zero at start)
// and the expansion ROM shows the bytes of its file.
class Endpoint : public PciFunction {
 public:
  Endpoint(uint16_t vendorId, uint16_t deviceId, uint32_t classCode, uint8_t revision);
  void AddBar(int index, uint64_t size, bool is64, bool prefetchable);
  void SetRom(uint32_t size, std::vector<uint8_t> contents);
  uint8_t AddCapabilityBytes(uint8_t id, const std::vector<uint8_t>& body) {
    return AddCapability(id, body);
  }
  using PciFunction::SetWritable;

  uint32_t BarRead(int bar, uint64_t offset, unsigned width) override;
  void BarWrite(int bar, uint64_t offset, unsigned width, uint32_t value) override;

 private:
  std::vector<std::unique_ptr<SparseMemory>> bars_ = std::vector<std::unique_ptr<SparseMemory>>(6);
  std::vector<uint8_t> rom_;
};

// Reads a "capabilities" list (keys id, size, body; docs/sim-machine.md), refusing sizes that
// cannot fit the capability area, then hands each entry (id and the bytes after the next
// pointer) to add, a device's AddCapabilityBytes. Throws MachineError, also for a list that
// overflows the area.
void AddCapabilitiesFromJson(
    const nlohmann::json& list,
    const std::function<void(uint8_t id, const std::vector<uint8_t>& body)>& add);

std::unique_ptr<PciFunction> MakeHostBridge(const DeviceConfig& config);
std::unique_ptr<PciFunction> MakePciBridge(const DeviceConfig& config);
std::unique_ptr<PciFunction> MakeEndpoint(const DeviceConfig& config);

}  // namespace sim
