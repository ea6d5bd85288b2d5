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
constexpr char kRsdpSignature[] = "RSD PTR ";  // 8 bytes
constexpr uint32_t kRsdpAlignment = 16;
constexpr uint32_t kRsdpV1Size = 20;  // what the first checksum covers
constexpr uint32_t kRsdpSize = 36;
constexpr size_t kRootAddressOffset = 32;  // in the "ACPI BIOS" entry's configuration data
constexpr size_t kConfigDataMinimum = kRootAddressOffset + 8;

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

uint8_t ByteSum(const uint8_t* bytes, uint32_t length) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum = uint8_t(sum + bytes[i]);
  return sum;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  }
  return true;
}

// Width of the root table's entries: 4 and 8 bytes, or 0 to take it from the table's own
// signature (an RSDT holds 4-byte, an XSDT 8-byte addresses).
enum : uint32_t { kWidthFromSignature = 0, kNarrowEntries = 4, kWideEntries = 8 };

// Walks the root table at tableAddress for the MCFG entry; 0 when a mapping fails, the table's
// length is out of range or, when its signature is to tell the width, it is no root table.
int SearchRootTable(uint64_t tableAddress, uint32_t width, uint64_t* base64) {
  // One mapping serves both the header and the whole table.
  auto root = ViewOf(MapPhysicalRange(tableAddress, kWorkSize), kWorkSize);
  if (!root) return 0;
  std::vector<uint8_t> work(kWorkSize);
  root->ReadBlock(0, work.data(), kHeaderSize);
  if (width == kWidthFromSignature) {
    if (std::memcmp(work.data(), "RSDT", 4) == 0) {
      width = kNarrowEntries;
    } else if (std::memcmp(work.data(), "XSDT", 4) == 0) {
      width = kWideEntries;
    } else {
      return 0;
    }
  }
  uint32_t length = GetLe32(&work[4]);
  if (length > kWorkSize || length < kHeaderSize) return 0;
  root->ReadBlock(0, work.data(), length);
  const bool wideEntries = width == kWideEntries;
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
  uint32_t width = kWidthFromSignature;
  if (uint64_t rsdp = FindRsdp()) {
    uint8_t pointer[kRsdpSize] = {};
    if (CopyPhysical(rsdp, kWorkSize, pointer, kRsdpSize)) {
      uint64_t xsdt = GetLe64(&pointer[24]);
      uint32_t rsdt = GetLe32(&pointer[16]);
      if (pointer[15] > 1 && xsdt != 0) {
        tableAddress = xsdt;
        width = kWideEntries;
      } else if (rsdt != 0) {
        tableAddress = rsdt;
        width = kNarrowEntries;
      }
    }
  }
  // The registry names one root table without saying which: its signature tells.
  if (tableAddress == 0) {
    tableAddress = GetRsdtFromRegistry();
    width = kWidthFromSignature;
  }
  if (tableAddress == 0) return 0;

  uint64_t found = 0;
  if (!SearchRootTable(tableAddress, width, &found)) return 0;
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
  std::vector<uint8_t> area(kBiosAreaSize, 0);
  if (!CopyPhysical(kBiosArea, kBiosAreaSize, area.data(), kBiosAreaSize)) return 0;
  // The root pointer sits on a 16-byte boundary and its checksums are right; the same text
  // elsewhere (BIOS code that looks for it, a stale copy) is not the structure.
  for (uint32_t at = 0; at + kRsdpV1Size <= kBiosAreaSize; at += kRsdpAlignment) {
    if (std::memcmp(&area[at], kRsdpSignature, 8) != 0) continue;
    if (ByteSum(&area[at], kRsdpV1Size) != 0) continue;
    if (area[at + 15] > 1) {
      // Revision 2 and later: the extended checksum covers the whole structure.
      if (at + kRsdpSize > kBiosAreaSize) continue;
      uint32_t length = GetLe32(&area[at + 20]);
      if (length < kRsdpSize || length > kBiosAreaSize - at) continue;
      if (ByteSum(&area[at], length) != 0) continue;
    }
    return kBiosArea + at;
  }
  return 0;
}

uint64_t GetRsdtFromRegistry() {
  using platform::RegistryRoot;
  platform::Registry& registry = *platform::Current().registry;
  if (!registry.KeyExists(RegistryRoot::LocalMachine, kMultifunctionKey)) return 0;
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
    // The loader's record: the root table's 64-bit physical address first.
    return GetLe64(&data->data[kRootAddressOffset]);
  }
  return 0;
}
