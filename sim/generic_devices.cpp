#include "sim/generic_devices.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "sim/file_bytes.h"
#include "sim/json_util.h"

namespace sim {

PciBridge::PciBridge(uint16_t vendorId, uint16_t deviceId, uint8_t secondary, uint8_t subordinate,
                     bool vgaEnable)
    : PciFunction(vendorId, deviceId, 0x060400, 0, 1) {
  SetRaw(pci::kSecondaryBus, 1, secondary);
  SetRaw(pci::kSubordinateBus, 1, subordinate);
  if (vgaEnable) SetRaw(pci::kBridgeControl, 2, pci::kBridgeControlVgaEnable);
}

Endpoint::Endpoint(uint16_t vendorId, uint16_t deviceId, uint32_t classCode, uint8_t revision)
    : PciFunction(vendorId, deviceId, classCode, revision, 0) {}

void Endpoint::AddBar(int index, uint64_t size, bool is64, bool prefetchable) {
  DefineBar(index, size, is64, prefetchable);
  bars_[index] = std::make_unique<SparseMemory>(size);
}

void Endpoint::SetRom(uint32_t size, std::vector<uint8_t> contents) {
  DefineRom(size);
  contents.resize(size, 0xFF);
  rom_ = std::move(contents);
}

uint32_t Endpoint::BarRead(int bar, uint64_t offset, unsigned width) {
  if (bar == kRomBar) {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i)
      v |= uint32_t(offset + i < rom_.size() ? rom_[offset + i] : 0xFF) << (8 * i);
    return v;
  }
  if (bar < 0 || bar >= 6 || !bars_[bar]) return PciFunction::BarRead(bar, offset, width);
  return uint32_t(bars_[bar]->Read(offset, width));
}

void Endpoint::BarWrite(int bar, uint64_t offset, unsigned width, uint32_t value) {
  if (bar >= 0 && bar < 6 && bars_[bar]) bars_[bar]->Write(offset, width, value);
}

namespace {

uint16_t U16(const nlohmann::json& entry, const char* key, uint16_t fallback) {
  uint64_t v = GetU64(entry, key, fallback);
  if (v > 0xFFFF) throw MachineError(std::string(key) + ": does not fit 16 bits");
  return uint16_t(v);
}

// At most what the expansion-ROM BAR decodes, and one byte more to tell a larger file.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  FileBytes file = ReadFileBytes(path, 0x1000000);
  if (file.more) file.bytes.push_back(0xFF);
  return std::move(file.bytes);
}

// Refuses keys that are neither the machine's own for every device nor the kind's.
void CheckDeviceKeys(const nlohmann::json& entry, std::initializer_list<const char*> own,
                     const std::string& kind) {
  static const char* const kMachineKeys[] = {"kind",        "bus",         "device",  "function",
                                             "bar_address", "rom_address", "command", "vga_bridge"};
  if (!entry.is_object()) return;
  for (const auto& [key, value] : entry.items()) {
    bool known = std::find(std::begin(kMachineKeys), std::end(kMachineKeys), key) !=
                     std::end(kMachineKeys) ||
                 std::find(own.begin(), own.end(), key) != own.end();
    if (!known) throw MachineError(kind + "." + key + ": unknown key");
  }
}

struct CapabilityEntry {
  uint8_t id = 0;
  std::vector<uint8_t> body;
};

std::vector<CapabilityEntry> CapabilitiesFromJson(const nlohmann::json& list) {
  if (!list.is_array()) throw MachineError("capabilities: expected an array");
  std::vector<CapabilityEntry> out;
  for (const auto& cap : list) {
    if (!cap.is_object()) throw MachineError("capabilities: each must be an object");
    RequireKnownKeys(cap, {"id", "size", "body"}, "capabilities");
    CapabilityEntry entry;
    entry.id = uint8_t(GetU64(cap, "id", 0, 0xFF));
    if (auto b = cap.find("body"); b != cap.end()) {
      if (!b->is_array() || b->size() > 0xFE)
        throw MachineError("capabilities.body: up to 254 bytes");
      for (const auto& byte : *b) entry.body.push_back(ToByte(byte, "capabilities.body"));
    }
    // size counts the id and next bytes; the area from 0x40 holds 192 bytes.
    uint64_t size = GetU64(cap, "size", 2, 0xC0);
    if (size < 2) throw MachineError("capabilities.size: at least 2 (id and next pointer)");
    entry.body.resize(std::max<size_t>(entry.body.size(), size - 2), 0);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

void AddCapabilitiesFromJson(
    const nlohmann::json& list,
    const std::function<void(uint8_t id, const std::vector<uint8_t>& body)>& add) {
  for (const CapabilityEntry& cap : CapabilitiesFromJson(list)) {
    try {
      add(cap.id, cap.body);
    } catch (const std::invalid_argument& x) {
      throw MachineError(std::string("capabilities: ") + x.what());
    }
  }
}

std::unique_ptr<PciFunction> MakeHostBridge(const DeviceConfig& config) {
  CheckDeviceKeys(config.entry, {"vendor", "device_id", "revision"}, "host_bridge");
  return std::make_unique<Endpoint>(U16(config.entry, "vendor", 0x1234),
                                    U16(config.entry, "device_id", 0x0C00), 0x060000,
                                    uint8_t(GetU64(config.entry, "revision", 0)));
}

std::unique_ptr<PciFunction> MakePciBridge(const DeviceConfig& config) {
  const nlohmann::json& s = config.entry;
  CheckDeviceKeys(s, {"vendor", "device_id", "secondary", "subordinate", "vga"}, "bridge");
  uint64_t secondary = GetU64(s, "secondary", 1);
  uint64_t subordinate = GetU64(s, "subordinate", secondary);
  if (secondary > 255 || subordinate > 255 || subordinate < secondary)
    throw MachineError("bridge: bad secondary / subordinate bus");
  return std::make_unique<PciBridge>(U16(s, "vendor", 0x1234), U16(s, "device_id", 0x0C01),
                                     uint8_t(secondary), uint8_t(subordinate),
                                     GetBool(s, "vga", false));
}

std::unique_ptr<PciFunction> MakeEndpoint(const DeviceConfig& config) {
  const nlohmann::json& s = config.entry;
  CheckDeviceKeys(s,
                  {"vendor", "device_id", "revision", "class", "subsystem_vendor", "subsystem_id",
                   "bars", "rom", "capabilities"},
                  "endpoint");
  uint64_t classCode = GetU64(s, "class", 0xFF0000);
  auto e =
      std::make_unique<Endpoint>(U16(s, "vendor", 0x1234), U16(s, "device_id", 0x0001),
                                 uint32_t(classCode & 0xFFFFFF), uint8_t(GetU64(s, "revision", 0)));
  e->SetSubsystem(U16(s, "subsystem_vendor", 0), U16(s, "subsystem_id", 0));
  if (auto it = s.find("bars"); it != s.end()) {
    if (!it->is_array()) throw MachineError("bars: expected an array");
    for (const auto& bar : *it) {
      try {
        if (!bar.is_object()) throw MachineError("bars: each BAR must be an object");
        RequireKnownKeys(bar, {"index", "size", "64bit", "prefetchable"}, "bars");
        e->AddBar(int(GetU64(bar, "index", 0, 5)), GetU64(bar, "size", 0),
                  GetBool(bar, "64bit", false), GetBool(bar, "prefetchable", false));
      } catch (const std::invalid_argument& x) {
        throw MachineError(std::string("bars: ") + x.what());
      }
    }
  }
  if (auto it = s.find("rom"); it != s.end()) {
    RequireKnownKeys(*it, {"size", "file"}, "rom");
    std::vector<uint8_t> bytes;
    std::string file = GetString(*it, "file", "");
    if (!file.empty()) bytes = ReadFile(config.Resolve(file));
    // The expansion-ROM BAR decodes at most 16 MiB.
    uint64_t size = GetU64(*it, "size", 0, 0x1000000);
    if (bytes.size() > 0x1000000) throw MachineError("rom.file: larger than 16 MiB");
    if (size == 0) {
      size = 0x800;
      while (size < bytes.size()) size <<= 1;
    }
    try {
      e->SetRom(uint32_t(size), std::move(bytes));
    } catch (const std::invalid_argument& x) {
      throw MachineError(std::string("rom: ") + x.what());
    }
  }
  if (auto it = s.find("capabilities"); it != s.end())
    AddCapabilitiesFromJson(*it,
                            [&](uint8_t id, const auto& body) { e->AddCapabilityBytes(id, body); });
  return e;
}

}  // namespace sim
