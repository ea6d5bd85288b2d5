// Finding the memory-mapped configuration base by each of its ways, on simulated firmware.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hwaccess/hwaccess.h"
#include "sim/machine.h"
#include "support/sim_session.h"

namespace {

using hwtest::SimSession;

size_t CountOf(sim::Machine& m, sim::AccessKind kind) {
  size_t n = 0;
  for (const sim::Access& a : m.Log().Entries()) n += a.kind == kind;
  return n;
}

// The map requests in order, as "address/length".
std::vector<std::string> Maps(sim::Machine& m) {
  std::vector<std::string> out;
  for (const sim::Access& a : m.Log().Entries()) {
    if (a.kind != sim::AccessKind::kMap) continue;
    char text[48];
    std::snprintf(text, sizeof text, "0x%llx/0x%x", (unsigned long long)a.address, a.width);
    out.emplace_back(text);
  }
  return out;
}

std::string Map(uint64_t address, uint32_t length) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%llx/0x%x", (unsigned long long)address, length);
  return text;
}

TEST(Mcfg, FirmwareTableIsUsedWithoutTouchingPhysicalMemory) {
  SimSession s(R"({"ecam": {"base": "0x1F0000000"}})");
  uint32_t base32 = 1;
  uint64_t base64 = 1;
  EXPECT_EQ(FindMcfgBase(&base32, &base64), 1);
  EXPECT_EQ(base64, 0x1F0000000u);
  EXPECT_EQ(base32, 0xF0000000u);
  EXPECT_EQ(CountOf(s.machine(), sim::AccessKind::kMap), 0u);
  EXPECT_EQ(CountOf(s.machine(), sim::AccessKind::kViewRead), 0u);
  EXPECT_EQ(CountOf(s.machine(), sim::AccessKind::kMemoryRead), 0u);
}

// Without the firmware-table service: the root pointer, then the registry.
TEST(Mcfg, EachWayToTheRootTable) {
  struct Case {
    const char* name;
    const char* acpi;
    bool expectXsdt;  // which root table was walked
    bool rsdp;        // found in the BIOS area
  } cases[] = {
      {"xsdt", R"({"firmware_table": false, "registry": false})", true, true},
      {"revision 2, XSDT 0: the RSDT",
       R"({"firmware_table": false, "registry": false, "xsdt": false})", false, true},
      {"revision 0", R"({"firmware_table": false, "registry": false, "rsdp_revision": 0})", false,
       true},
      {"odd offset", R"({"firmware_table": false, "registry": false, "rsdp_address": "0xE1235"})",
       true, true},
      {"registry, RSDT", R"({"firmware_table": false, "rsdp": false})", false, false},
      {"registry, upper dword set",
       R"({"firmware_table": false, "rsdp": false, "registry_xsdt": true})", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s(std::string(R"({"acpi": )") + c.acpi + "}");
    ASSERT_TRUE(s.opened());
    EXPECT_EQ(GetEcamBase(), 0xE0000000u);

    s.ClearLog();
    uint32_t base32 = 0;
    uint64_t base64 = 0;
    EXPECT_EQ(FindMcfgBase(&base32, &base64), 1);
    EXPECT_EQ(base64, 0xE0000000u);
    EXPECT_EQ(base32, 0xE0000000u);
    // The BIOS area, the root pointer, the root table once, then each entry up to MCFG (the
    // two filler tables come first).
    uint64_t root = c.expectXsdt ? s.machine().XsdtAddress() : s.machine().RsdtAddress();
    std::vector<std::string> maps = Maps(s.machine());
    const size_t head = c.rsdp ? 3 : 2;
    ASSERT_EQ(maps.size(), head + 3);
    EXPECT_EQ(maps[0], Map(0xE0000, 0x1FFFF));
    if (c.rsdp) {
      EXPECT_EQ(maps[1], Map(s.machine().RsdpAddress(), 0x20000));
    }
    EXPECT_EQ(maps[head - 1], Map(root, 0x20000));
    EXPECT_EQ(maps[head + 2], Map(s.machine().McfgAddress(), 128));
  }
}

// A root pointer that cannot be mapped counts as none (the registry is asked); a table that
// cannot be mapped ends the lookup.
TEST(Mcfg, FailedMappings) {
  struct Case {
    const char* name;
    uint64_t failingMap;  // 1 the BIOS area, 2 the root pointer, 3 the root table, 4 an entry
    int result;
  } cases[] = {
      {"BIOS area", 1, 1},
      {"root pointer", 2, 1},
      {"root table", 3, 0},
      {"first entry", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s(R"({"acpi": {"firmware_table": false}})");
    s.machine().FailNth(sim::request::kMap, c.failingMap);
    uint32_t base32 = 0;
    uint64_t base64 = 0;
    EXPECT_EQ(FindMcfgBase(&base32, &base64), c.result);
    EXPECT_EQ(base64, c.result ? 0xE0000000u : 0u);
  }
}

TEST(Mcfg, RootPointerAtAnOddOffset) {
  SimSession s(R"({"acpi": {"rsdp_address": "0xE1235"}})");
  EXPECT_EQ(FindRsdp(), 0xE1235u);
}

TEST(Mcfg, NothingFound) {
  struct Case {
    const char* name;
    const char* machine;
  } cases[] = {
      {"root table too long", R"({"acpi": {"firmware_table": false, "xsdt": false,
                                           "rsdt_length": "0x20001"}})"},
      {"root table shorter than its header", R"({"acpi": {"firmware_table": false,
                                                          "xsdt": false, "rsdt_length": 20}})"},
      {"no MCFG", R"({"acpi": {"mcfg": false}})"},
      // Too short to hold an allocation, both from the service and in memory.
      {"MCFG of 51 bytes", R"({"acpi": {"mcfg_length": 51}})"},
      {"no ACPI at all", R"({"acpi": {"firmware_table": false, "rsdp": false,
                                      "registry": false}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s(c.machine);
    ASSERT_TRUE(s.opened());  // opening does not depend on the lookup
    EXPECT_EQ(GetEcamBase(), 0u);
    uint32_t base32 = 1;
    uint64_t base64 = 1;
    EXPECT_EQ(FindMcfgBase(&base32, &base64), 0);
    EXPECT_EQ(base32, 0u);
    EXPECT_EQ(base64, 0u);
  }
}

TEST(Mcfg, RegistryGivesTheWidthOfTheEntries) {
  SimSession s("{}");
  uint64_t address = 1;
  EXPECT_FALSE(GetRsdtFromRegistry(&address));
  EXPECT_EQ(address, s.machine().RsdtAddress());

  SimSession none(R"({"acpi": {"registry": false}})");
  EXPECT_TRUE(GetRsdtFromRegistry(&address));
  EXPECT_EQ(address, 0u);
}

// Registry entries written by hand: the identifier's case does not matter, a value of the
// wrong type or too short to hold both addresses is passed over, the first usable one counts.
TEST(Mcfg, RegistryEntriesThatArePassedOver) {
  auto entry = [](int key, const char* identifier, const char* type, size_t size, uint32_t low,
                  uint32_t high) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
      uint32_t b = i >= 32 && i < 36   ? low >> (8 * (i - 32)) & 0xFF
                   : i >= 36 && i < 40 ? high >> (8 * (i - 36)) & 0xFF
                                       : 0;
      bytes += (i ? "," : "") + std::to_string(b);
    }
    const std::string path =
        R"("HARDWARE\\DESCRIPTION\\System\\MultifunctionAdapter\\)" + std::to_string(key) + "\"";
    return R"({"key": )" + path + R"(, "name": "Identifier", "data": ")" + identifier +
           R"("}, {"key": )" + path + R"(, "name": "Configuration Data", "type": ")" + type +
           R"(", "data": [)" + bytes + "]}";
  };
  const char* kFrd = "full_resource_descriptor";
  struct Case {
    const char* name;
    std::string entries;
    bool wide;
    uint64_t address;
  } cases[] = {
      {"identifier in another case", entry(1, "Acpi Bios", kFrd, 48, 0x7FEE0000, 0), false,
       0x7FEE0000},
      {"upper dword set", entry(1, "ACPI BIOS", kFrd, 40, 0x7FEE0000, 0x7FED0000), true,
       0x7FED0000},
      {"too short", entry(1, "ACPI BIOS", kFrd, 39, 0x7FEE0000, 0), true, 0},
      {"wrong type", entry(1, "ACPI BIOS", "binary", 48, 0x7FEE0000, 0), true, 0},
      {"another identifier", entry(1, "ACPI", kFrd, 48, 0x7FEE0000, 0), true, 0},
      {"first usable one",
       entry(1, "ACPI BIOS", kFrd, 20, 0x1000, 0) + "," +
           entry(2, "ACPI BIOS", kFrd, 48, 0x2000, 0) + "," +
           entry(3, "ACPI BIOS", kFrd, 48, 0x3000, 0),
       false, 0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s(R"({"acpi": {"registry": false}, "registry": [)" + c.entries + "]}");
    uint64_t address = 1;
    EXPECT_EQ(GetRsdtFromRegistry(&address), c.wide);
    EXPECT_EQ(address, c.address);
  }
}

}  // namespace
