// Finding the memory-mapped configuration base by each of its ways, on simulated firmware.
#include <gtest/gtest.h>

#include <algorithm>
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
      {"another boundary", R"({"firmware_table": false, "registry": false,
                                "rsdp_address": "0xE1230"})",
       true, true},
      {"registry, RSDT", R"({"firmware_table": false, "rsdp": false})", false, false},
      // The registry names either root table; the walk takes the width from its signature.
      {"registry, XSDT", R"({"firmware_table": false, "rsdp": false, "registry_root": "xsdt"})",
       true, false},
      {"registry, XSDT above 4 GiB",
       R"({"firmware_table": false, "rsdp": false, "rsdt": false, "registry_root": "xsdt",
           "tables_address": "0x123450000"})",
       true, false},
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

// Only a structure on a 16-byte boundary with the right checksums is the root pointer; the
// signature text elsewhere in the BIOS area is passed over.
TEST(Mcfg, RootPointerIsAlignedAndChecksummed) {
  // Writes a copy of the machine's root pointer at `at`, changed by `change`.
  using Change = void (*)(std::vector<uint8_t>&);
  struct Case {
    const char* name;
    const char* acpi;
    uint64_t copyAt;  // 0: no copy
    Change change;
    uint64_t expected;  // 0: the machine's own
  } cases[] = {
      {"the machine's own", "{}", 0, nullptr, 0},
      {"revision 0", R"({"rsdp_revision": 0})", 0, nullptr, 0},
      {"not on a boundary", R"({"rsdp_address": "0xE1235"})", 0, nullptr, 0xFFFFFFFF},
      {"an earlier intact copy", "{}", 0xE0200, [](std::vector<uint8_t>&) {}, 0xE0200},
      {"an earlier copy off the boundary", "{}", 0xE0208, [](std::vector<uint8_t>&) {}, 0},
      {"the text alone", "{}", 0xE0100,
       [](std::vector<uint8_t>& b) {
         b.assign(b.size(), 0);
         std::copy_n("RSD PTR ", 8, b.begin());
       },
       0},
      {"first checksum wrong", "{}", 0xE0200, [](std::vector<uint8_t>& b) { b[8] ^= 1; }, 0},
      {"extended checksum wrong", "{}", 0xE0200, [](std::vector<uint8_t>& b) { b[32] ^= 1; }, 0},
      {"length too short", "{}", 0xE0200,
       [](std::vector<uint8_t>& b) {
         b[20] = 20;
         b[32] = uint8_t(b[32] + 16);  // the 36 bytes still sum to 0
       },
       0},
      {"revision 0 copy: no extended checksum", R"({"rsdp_revision": 0})", 0xE0200,
       [](std::vector<uint8_t>& b) { b[32] ^= 1; }, 0xE0200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s(std::string(R"({"acpi": )") + c.acpi + "}");
    const uint64_t own = s.machine().RsdpAddress();
    if (c.copyAt != 0) {
      std::vector<uint8_t> copy(36);
      s.machine().MemoryReadBlock(own, copy.data(), copy.size());
      c.change(copy);
      s.machine().MemoryWriteBlock(c.copyAt, copy.data(), copy.size());
    }
    const uint64_t expected = c.expected == 0 ? own : c.expected == 0xFFFFFFFF ? 0 : c.expected;
    EXPECT_EQ(FindRsdp(), expected);
  }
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

TEST(Mcfg, RegistryGivesTheRootTableAddress) {
  SimSession s("{}");
  EXPECT_EQ(GetRsdtFromRegistry(), s.machine().RsdtAddress());

  SimSession xsdt(R"({"acpi": {"registry_root": "xsdt"}})");
  EXPECT_EQ(GetRsdtFromRegistry(), xsdt.machine().XsdtAddress());

  SimSession none(R"({"acpi": {"registry": false}})");
  EXPECT_EQ(GetRsdtFromRegistry(), 0u);
}

// What the registry names must be a root table: a table of another signature is not walked,
// even when its body would list the MCFG.
TEST(Mcfg, RegistryNamingNoRootTableFindsNothing) {
  std::string bytes;
  for (int i = 0; i < 48; ++i) bytes += std::string(i ? "," : "") + (i == 34 ? "1" : "0");
  const std::string adapter = R"("HARDWARE\\DESCRIPTION\\System\\MultifunctionAdapter\\1")";
  // The entry names 0x10000 (byte 34 = 1), where each case writes a table listing the MCFG.
  const std::string machine =
      R"({"acpi": {"firmware_table": false, "rsdp": false, "registry": false},
          "memory": [{"base": "0x10000", "size": "0x20000"}],
          "registry": [{"key": )" +
      adapter + R"(, "name": "Identifier", "data": "ACPI BIOS"}, {"key": )" + adapter +
      R"(, "name": "Configuration Data", "type": "full_resource_descriptor", "data": [)" + bytes +
      "]}]}";
  for (const char* signature : {"RSDT", "FACP"}) {
    SCOPED_TRACE(signature);
    SimSession s(machine);
    ASSERT_EQ(GetRsdtFromRegistry(), 0x10000u);
    uint8_t table[40] = {};
    std::copy_n(signature, 4, table);
    table[4] = sizeof table;
    const uint32_t mcfg = uint32_t(s.machine().McfgAddress());
    for (int i = 0; i < 4; ++i) table[36 + i] = uint8_t(mcfg >> (8 * i));
    s.machine().MemoryWriteBlock(0x10000, table, sizeof table);
    uint32_t base32 = 1;
    uint64_t base64 = 1;
    const bool root = std::string(signature) == "RSDT";
    EXPECT_EQ(FindMcfgBase(&base32, &base64), root ? 1 : 0);
    EXPECT_EQ(base64, root ? 0xE0000000u : 0u);
  }
}

// Registry entries written by hand: the identifier's case does not matter, a value of the
// wrong type or too short to hold the 64-bit address is passed over, the first usable one
// counts.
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
    uint64_t address;
  } cases[] = {
      {"identifier in another case", entry(1, "Acpi Bios", kFrd, 48, 0x7FEE0000, 0), 0x7FEE0000},
      // Byte 36 is the upper half of the address, not an address of its own.
      {"upper half set", entry(1, "ACPI BIOS", kFrd, 40, 0x7FEE0000, 0x1), 0x17FEE0000},
      {"too short", entry(1, "ACPI BIOS", kFrd, 39, 0x7FEE0000, 0), 0},
      {"wrong type", entry(1, "ACPI BIOS", "binary", 48, 0x7FEE0000, 0), 0},
      {"another identifier", entry(1, "ACPI", kFrd, 48, 0x7FEE0000, 0), 0},
      {"first usable one",
       entry(1, "ACPI BIOS", kFrd, 20, 0x1000, 0) + "," +
           entry(2, "ACPI BIOS", kFrd, 48, 0x2000, 0) + "," +
           entry(3, "ACPI BIOS", kFrd, 48, 0x3000, 0),
       0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s(R"({"acpi": {"registry": false}, "registry": [)" + c.entries + "]}");
    EXPECT_EQ(GetRsdtFromRegistry(), c.address);
  }
}

}  // namespace
