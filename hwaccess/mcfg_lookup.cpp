// Finding the base of the memory-mapped PCI configuration space in the ACPI MCFG table: from the
// firmware-table service when the system offers it, else by walking the ACPI root table found
// through the root pointer in the BIOS area or through the registry.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "hwaccess/hwaccess.h"
#include "hwaccess/little_endian.h"
#include "platform/services.h"

using hwaccess::GetLe32;
using hwaccess::GetLe64;

namespace {

constexpr uint32_t kWorkSize = 0x20000;
constexpr uint32_t kHeaderSize = 36;      // ACPI table header
constexpr uint32_t kMcfgBaseOffset = 44;  // base of the first allocation
constexpr uint32_t kMcfgMinimum = kMcfgBaseOffset + 8;
constexpr uint32_t kTableMapSize = 128;
constexpr uint64_t kBiosArea = 0xE0000;
constexpr uint32_t kBiosAreaSize = 0x1FFFF;
constexpr uint32_t kRsdpSearchEnd = 0x1FFFE;  // last offset tried
constexpr char kRsdpSignature[] = "RSD PTR";  // 7 bytes, no trailing blank required
constexpr uint32_t kRsdpSize = 36;
constexpr size_t kConfigDataMinimum = 40;

const char kMultifunctionKey[] = "HARDWARE\\DESCRIPTION\\System\\MultifunctionAdapter";

// Copies length bytes of physical memory at address into destination through a mapping.
// False when the mapping fails.
bool CopyPhysical(uint64_t address, uint32_t mapLength, uint8_t* destination, uint32_t length) {
  uint64_t view = MapPhysicalRange(address, mapLength);
  auto mapped = ViewOf(view, mapLength);
  if (!mapped) return false;
  mapped->ReadBlock(0, destination, length);
  return true;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  }
  return true;
}

// Walks the root table at tableAddress for the MCFG entry; 0 when a mapping fails or the
// table's length is out of range.
int SearchRootTable(uint64_t tableAddress, bool wideEntries, uint64_t* base64) {
  // One mapping serves both the header and the whole table.
  auto root = ViewOf(MapPhysicalRange(tableAddress, kWorkSize), kWorkSize);
  if (!root) return 0;
  std::vector<uint8_t> work(kWorkSize);
  root->ReadBlock(0, work.data(), kHeaderSize);
  uint32_t length = GetLe32(&work[4]);
  if (length > kWorkSize || length < kHeaderSize) return 0;
  root->ReadBlock(0, work.data(), length);
  uint32_t width = wideEntries ? 8 : 4;
  for (uint32_t at = kHeaderSize; at + width <= length; at += width) {
    uint64_t entry = wideEntries ? GetLe64(&work[at]) : GetLe32(&work[at]);
    uint8_t table[kTableMapSize] = {};
    if (!CopyPhysical(entry, kTableMapSize, table, kTableMapSize)) return 0;
    if (std::memcmp(table, "MCFG", 4) != 0) continue;
    // An MCFG too short to hold an allocation is no MCFG.
    if (GetLe32(&table[4]) < kMcfgMinimum) continue;
    *base64 = GetLe64(&table[kMcfgBaseOffset]);
    break;
  }
  return 1;
}

}  // namespace

int FindMcfgBase(uint32_t* base32, uint64_t* base64) {
  *base32 = 0;
  *base64 = 0;
  if (GetMcfgFromFirmwareTable(base32, base64)) return 1;

  uint64_t tableAddress = 0;
  bool wideEntries = false;
  if (uint64_t rsdp = FindRsdp()) {
    uint8_t pointer[kRsdpSize] = {};
    if (CopyPhysical(rsdp, kWorkSize, pointer, kRsdpSize)) {
      uint64_t xsdt = GetLe64(&pointer[24]);
      uint32_t rsdt = GetLe32(&pointer[16]);
      if (pointer[15] > 1 && xsdt != 0) {
        tableAddress = xsdt;
        wideEntries = true;
      } else if (rsdt != 0) {
        tableAddress = rsdt;
      }
    }
  }
  if (tableAddress == 0) wideEntries = GetRsdtFromRegistry(&tableAddress);
  if (tableAddress == 0) return 0;

  uint64_t found = 0;
  if (!SearchRootTable(tableAddress, wideEntries, &found)) return 0;
  *base64 = found;
  *base32 = uint32_t(found);
  return (*base32 != 0 || *base64 != 0) ? 1 : 0;
}

int GetMcfgFromFirmwareTable(uint32_t* base32, uint64_t* base64) {
  platform::Current().firmware->Enumerate(platform::FourCC("ACPI"), nullptr, 0);
  auto table = GetAcpiFirmwareTable(platform::TableId("MCFG"));
  if (!table || table->size() < kMcfgMinimum) return 0;
  *base64 = GetLe64(&(*table)[kMcfgBaseOffset]);
  *base32 = uint32_t(*base64);
  return 1;
}

std::optional<std::vector<uint8_t>> GetAcpiFirmwareTable(uint32_t tableId) {
  platform::FirmwareTables& firmware = *platform::Current().firmware;
  uint32_t provider = platform::FourCC("ACPI");
  uint32_t size = firmware.Get(provider, tableId, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::vector<uint8_t> table(size);
  if (firmware.Get(provider, tableId, table.data(), size) != size) return std::nullopt;
  return table;
}

uint64_t FindRsdp() {
  // Room past the mapped area so the last comparisons read zeros, not beyond the buffer.
  std::vector<uint8_t> area(kBiosAreaSize + 7, 0);
  if (!CopyPhysical(kBiosArea, kBiosAreaSize, area.data(), kBiosAreaSize)) return 0;
  for (uint32_t at = 0; at <= kRsdpSearchEnd; ++at) {
    if (std::memcmp(&area[at], kRsdpSignature, 7) == 0) return kBiosArea + at;
  }
  return 0;
}

bool GetRsdtFromRegistry(uint64_t* tableAddress) {
  using platform::RegistryRoot;
  *tableAddress = 0;
  platform::Registry& registry = *platform::Current().registry;
  if (!registry.KeyExists(RegistryRoot::LocalMachine, kMultifunctionKey)) return true;
  for (uint32_t index = 0;; ++index) {
    auto name = registry.SubkeyName(RegistryRoot::LocalMachine, kMultifunctionKey, index);
    if (!name) break;
    std::string path = std::string(kMultifunctionKey) + "\\" + *name;
    if (!registry.KeyExists(RegistryRoot::LocalMachine, path)) continue;
    auto identifier = registry.QueryValue(RegistryRoot::LocalMachine, path, "Identifier", 4096);
    if (!identifier || !EqualsIgnoringCase(platform::RegistryString(*identifier), "ACPI BIOS")) {
      continue;
    }
    auto data = registry.QueryValue(RegistryRoot::LocalMachine, path, "Configuration Data", 40960);
    if (!data || data->type != platform::kRegFullResourceDescriptor ||
        data->data.size() < kConfigDataMinimum) {
      continue;
    }
    uint32_t high = GetLe32(&data->data[36]);
    if (high != 0) {
      *tableAddress = high;
      return true;
    }
    *tableAddress = GetLe32(&data->data[32]);
    return false;
  }
  return true;
}
