#include <gtest/gtest.h>

#include <cstring>

#include "platform/firmware_tables.h"
#include "sim/machine.h"
#include "support/driver_records.h"

namespace {

using simtest::Le32;
using simtest::Le64;

// The ids as the system's firmware-table calls take them: the provider 'ACPI' as a
// four-character constant, a table as the dword whose bytes in memory read its signature.
constexpr uint32_t kAcpiProvider = 0x41435049;
constexpr uint32_t kMcfgId = 0x4746434D;

std::vector<uint8_t> Bytes(sim::Machine& m, uint64_t address, size_t length) {
  std::vector<uint8_t> b(length);
  m.MemoryReadBlock(address, b.data(), length);
  return b;
}

uint8_t Sum(const std::vector<uint8_t>& b) {
  uint8_t s = 0;
  for (uint8_t x : b) s = uint8_t(s + x);
  return s;
}

// A table in memory: right signature, its length field covers it and the whole sums to 0.
std::vector<uint8_t> CheckedTable(sim::Machine& m, uint64_t address, const char* signature) {
  std::vector<uint8_t> header = Bytes(m, address, 36);
  EXPECT_EQ(std::string(header.begin(), header.begin() + 4), signature);
  std::vector<uint8_t> table = Bytes(m, address, Le32(header, 4));
  EXPECT_EQ(Sum(table), 0) << signature << " checksum";
  return table;
}

std::vector<uint64_t> Entries(const std::vector<uint8_t>& root, unsigned width) {
  std::vector<uint64_t> out;
  for (size_t at = 36; at + width <= root.size(); at += width)
    out.push_back(width == 8 ? Le64(root, at) : Le32(root, at));
  return out;
}

std::string Signature(sim::Machine& m, uint64_t address) {
  auto b = Bytes(m, address, 4);
  return std::string(b.begin(), b.end());
}

TEST(Acpi, TablesAreBuiltRightForEachVariant) {
  struct Case {
    const char* acpi;
    uint8_t revision;
    bool rsdt, xsdt;
  } cases[] = {
      {R"({"rsdp_revision": 0})", 0, true, false},
      {R"({"rsdp_revision": 2})", 2, true, true},
      {R"({"rsdp_revision": 2, "xsdt": false})", 2, true, false},
      {R"({"rsdp_revision": 2, "rsdt": false, "rsdp_address": "0xFA2B3"})", 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acpi);
    auto m = sim::Machine::FromJson(std::string(R"({"ecam": {"base": "0xB0000000", "end_bus": 63},
                                                    "acpi": )") +
                                    c.acpi + "}");
    // The root pointer is where a scan of the BIOS area finds it.
    std::vector<uint8_t> area = Bytes(*m, 0xE0000, 0x20000);
    auto hit = std::search(area.begin(), area.end(), "RSD PTR ", "RSD PTR " + 8);
    ASSERT_NE(hit, area.end());
    const uint64_t rsdpAt = 0xE0000 + (hit - area.begin());
    EXPECT_EQ(rsdpAt, m->RsdpAddress());
    std::vector<uint8_t> rsdp = Bytes(*m, rsdpAt, c.revision ? 36 : 20);
    EXPECT_EQ(rsdp[15], c.revision);
    EXPECT_EQ(Sum(std::vector<uint8_t>(rsdp.begin(), rsdp.begin() + 20)), 0);
    if (c.revision) {
      EXPECT_EQ(Le32(rsdp, 20), 36u);
      EXPECT_EQ(Sum(rsdp), 0) << "extended checksum";
      EXPECT_EQ(Le64(rsdp, 24) != 0, c.xsdt);
    }
    EXPECT_EQ(Le32(rsdp, 16) != 0, c.rsdt);

    std::vector<std::vector<uint64_t>> roots;
    if (c.rsdt) roots.push_back(Entries(CheckedTable(*m, Le32(rsdp, 16), "RSDT"), 4));
    if (c.xsdt) roots.push_back(Entries(CheckedTable(*m, Le64(rsdp, 24), "XSDT"), 8));
    for (const auto& entries : roots) {
      std::vector<std::string> sigs;
      for (uint64_t e : entries) sigs.push_back(Signature(*m, e));
      EXPECT_EQ(sigs, (std::vector<std::string>{"FACP", "APIC", "MCFG"}));
      std::vector<uint8_t> mcfg = CheckedTable(*m, entries.back(), "MCFG");
      ASSERT_EQ(mcfg.size(), 60u);
      EXPECT_EQ(Le64(mcfg, 44), 0xB0000000u);
      EXPECT_EQ(mcfg[54], 0);
      EXPECT_EQ(mcfg[55], 63);
      for (uint64_t e : entries) CheckedTable(*m, e, Signature(*m, e).c_str());
    }
  }
}

TEST(Acpi, WithoutEcamThereIsNoMcfg) {
  auto m = sim::Machine::FromJson(R"({"ecam": false})");
  EXPECT_EQ(m->McfgAddress(), 0u);
  auto rsdt = CheckedTable(*m, m->RsdtAddress(), "RSDT");
  EXPECT_EQ(Entries(rsdt, 4).size(), 2u);
  EXPECT_EQ(m->Services().firmware->Get(kAcpiProvider, kMcfgId, nullptr, 0), 0u);
  EXPECT_EQ(m->MemoryRead(0xE0000000, 4), 0xFFFFFFFFu);
}

TEST(Acpi, LengthOverrideKeepsTheChecksumRight) {
  auto m = sim::Machine::FromJson(R"({"acpi": {"rsdt_length": "0x20001"}})");
  auto header = Bytes(*m, m->RsdtAddress(), 48);
  EXPECT_EQ(Le32(header, 4), 0x20001u);
  header.resize(48);  // 36 + three entries: the bytes the table really has
  EXPECT_EQ(Sum(header), 0);
}

TEST(Acpi, FirmwareTableServiceOffersMcfgUnlessSwitchedOff) {
  auto m = sim::Machine::FromJson("{}");
  auto* fw = m->Services().firmware;
  const uint32_t acpi = kAcpiProvider, mcfg = kMcfgId;
  uint32_t size = fw->Get(acpi, mcfg, nullptr, 0);
  ASSERT_EQ(size, 60u);
  std::vector<uint8_t> table(size);
  EXPECT_EQ(fw->Get(acpi, mcfg, table.data(), size), size);
  EXPECT_EQ(table, Bytes(*m, m->McfgAddress(), 60)) << "the same bytes as in memory";
  std::vector<uint8_t> small(59, 0xEE);
  EXPECT_EQ(fw->Get(acpi, mcfg, small.data(), 59), size) << "too small: the size, no bytes";
  EXPECT_EQ(small, std::vector<uint8_t>(59, 0xEE));
  uint32_t idsSize = fw->Enumerate(acpi, nullptr, 0);
  std::vector<uint8_t> ids(idsSize);
  fw->Enumerate(acpi, ids.data(), idsSize);
  EXPECT_NE(std::search(ids.begin(), ids.end(), "MCFG", "MCFG" + 4), ids.end());
  // Every id the enumeration lists names a table, as the system's ids do.
  for (size_t at = 0; at + 4 <= ids.size(); at += 4) {
    EXPECT_GE(fw->Get(acpi, Le32(ids, at), nullptr, 0), 36u) << at;
  }
  EXPECT_EQ(fw->Get(0x52534D42 /* 'RSMB' */, mcfg, nullptr, 0), 0u);
  // The signature written as a four-character constant reads "GFCM" in memory: no such table.
  EXPECT_EQ(fw->Get(acpi, 0x4D434647, nullptr, 0), 0u);
  EXPECT_EQ(fw->Get(0x49504341 /* the provider in memory order */, mcfg, nullptr, 0), 0u);

  auto off = sim::Machine::FromJson(R"({"acpi": {"firmware_table": false}})");
  EXPECT_EQ(off->Services().firmware->Get(acpi, mcfg, nullptr, 0), 0u);
  EXPECT_NE(off->McfgAddress(), 0u) << "still in memory";
}

TEST(Acpi, RegistryEntryCarriesTheRootTableAddresses) {
  const std::string base = "HARDWARE\\DESCRIPTION\\System\\MultifunctionAdapter";
  const auto root = platform::RegistryRoot::LocalMachine;
  struct Case {
    const char* acpi;
    bool present, xsdt;
  } cases[] = {
      {"{}", true, false},
      {R"({"registry_root": "xsdt"})", true, true},
      {R"({"rsdp_revision": 0})", true, false},
      {R"({"registry": false})", false, false},
      {R"({"rsdt": false, "registry_root": "xsdt", "tables_address": "0x234560000"})", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acpi);
    auto m = sim::Machine::FromJson(std::string(R"({"acpi": )") + c.acpi + "}");
    auto* reg = m->Services().registry;
    std::vector<std::string> names;
    for (uint32_t i = 0; auto name = reg->SubkeyName(root, base, i); ++i) names.push_back(*name);
    ASSERT_EQ(names.size(), c.present ? 2u : 1u);
    auto id0 = reg->QueryValue(root, base + "\\" + names[0], "Identifier", 4096);
    EXPECT_NE(platform::RegistryString(*id0), "ACPI BIOS");
    if (!c.present) continue;
    auto id = reg->QueryValue(root, base + "\\" + names[1], "identifier", 4096);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->type, platform::kRegSz);
    EXPECT_EQ(platform::RegistryString(*id), "ACPI BIOS");
    auto data = reg->QueryValue(root, base + "\\" + names[1], "Configuration Data", 40960);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->type, platform::kRegFullResourceDescriptor);
    ASSERT_GE(data->data.size(), 40u);
    // The loader's record: one root table's 64-bit address.
    EXPECT_EQ(Le64(data->data, 32), c.xsdt ? m->XsdtAddress() : m->RsdtAddress());
    EXPECT_EQ(Le64(data->data, 40), 0u) << "no memory-map entries";
    EXPECT_FALSE(reg->QueryValue(root, base + "\\" + names[1], "Configuration Data", 16))
        << "too large for the caller's buffer";
  }
}

}  // namespace
