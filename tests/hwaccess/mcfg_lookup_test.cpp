// Finding the memory-mapped configuration base by each of its ways, on simulated firmware.
#include <gtest/gtest.h>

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

bool Mapped(sim::Machine& m, uint64_t physical) {
  for (const sim::Access& a : m.Log().Entries()) {
    if (a.kind == sim::AccessKind::kMap && a.address == physical) return true;
  }
  return false;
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
  } cases[] = {
      {"xsdt", R"({"firmware_table": false, "registry": false})", true},
      {"revision 2, XSDT 0: the RSDT",
       R"({"firmware_table": false, "registry": false, "xsdt": false})", false},
      {"revision 0", R"({"firmware_table": false, "registry": false, "rsdp_revision": 0})", false},
      {"odd offset", R"({"firmware_table": false, "registry": false, "rsdp_address": "0xE1235"})",
       true},
      {"registry, RSDT", R"({"firmware_table": false, "rsdp": false})", false},
      {"registry, upper dword set",
       R"({"firmware_table": false, "rsdp": false, "registry_xsdt": true})", true},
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
    uint64_t root = c.expectXsdt ? s.machine().XsdtAddress() : s.machine().RsdtAddress();
    EXPECT_TRUE(Mapped(s.machine(), root));
    EXPECT_TRUE(Mapped(s.machine(), s.machine().McfgAddress()));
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

}  // namespace
