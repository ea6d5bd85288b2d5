// The built-in table's data: its sections, the strap tables, command sets, part rows and the
// device IDs each ASIC class answers to.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "flash/type_table.h"

namespace {

using namespace flash;

std::vector<const TableWord*> Records() {
  const TableWord* table = BuiltinTypeTable();
  const TableWord* end = TableEnd(table);
  std::vector<const TableWord*> out;
  const TableWord* r = table;
  for (; RecordFits(r, end); r = NextRecord(r)) {
    out.push_back(r);
    if (KindOf(r) == kEnd) break;
  }
  return out;
}

std::vector<const TableWord*> OfKind(uint64_t kind) {
  std::vector<const TableWord*> out;
  for (const TableWord* r : Records())
    if (KindOf(r) == kind) out.push_back(r);
  return out;
}

// The detection records that follow an ASIC record.
std::vector<const TableWord*> Detection(const TableWord* asic) {
  std::vector<const TableWord*> out;
  for (const TableWord* r = NextRecord(asic);; r = NextRecord(r)) {
    uint64_t k = KindOf(r);
    if (!((k >= kDetPciRmw && k <= kDetRegCmp) || (k >= kDetRegSave && k <= kDetSi2cW3Cmp))) break;
    out.push_back(r);
  }
  return out;
}

// The init and write records that follow an ASIC record's detection records.
std::vector<const TableWord*> Lists(const TableWord* asic) {
  std::vector<const TableWord*> det = Detection(asic);
  std::vector<const TableWord*> out;
  for (const TableWord* r = NextRecord(det.empty() ? asic : det.back());
       KindOf(r) >= kPinit && KindOf(r) <= kWrdis; r = NextRecord(r))
    out.push_back(r);
  return out;
}

bool IsDeviceIdCheck(const TableWord* r) {
  return KindOf(r) == kDetPciCmp && Arg(r, 0) == 2;
}

TEST(BuiltinTable, SectionOrderAndSubTables) {
  std::vector<const TableWord*> records = Records();
  ASSERT_EQ(KindOf(records.back()), kEnd);

  // Runs of sections in table order; an ASIC run includes its detection and list records.
  std::vector<std::string> sections;
  auto section = [](uint64_t k) -> std::string {
    if (k == kFormat) return "format";
    if (k >= kSwspiTable && k <= kSwspiDelay) return "swspi";
    if (k >= kI2cTable && k <= kI2cRseq) return "i2c";
    if (k == kTypeTable || k == kTypeTableEntry || k == kTypeTableEntry2) return "types";
    if (k == kPreserveTable || k == kPreserveByte) return "preserve";
    if (k >= kSpiCmdTable && k <= kSpiCmdWp) return "commands";
    if (k == kSpiType) return "spi";
    if (k == kParallel) return "parallel";
    if (k == kEnd) return "end";
    return "asic";
  };
  for (const TableWord* r : records)
    if (sections.empty() || sections.back() != section(KindOf(r)))
      sections.push_back(section(KindOf(r)));
  EXPECT_EQ(sections, (std::vector<std::string>{"format", "swspi", "i2c", "types", "preserve",
                                                "asic", "commands", "spi", "parallel", "end"}));
  EXPECT_EQ(Arg(records[0], 0), 100u);

  EXPECT_EQ(OfKind(kSwspiTable).size(), 1u);
  EXPECT_EQ(OfKind(kSwspiReg).size(), 1u);
  EXPECT_EQ(OfKind(kSwspiBit).size(), 1u);
  EXPECT_EQ(OfKind(kSwspiDelay).size(), 1u);
  // Each I2C sub-table: info, two write and three read sequences.
  std::vector<uint64_t> i2c;
  for (const TableWord* t : OfKind(kI2cTable)) {
    i2c.push_back(Arg(t, 0));
    const TableWord* r = NextRecord(t);
    std::vector<uint64_t> kinds;
    for (int i = 0; i < 6; ++i, r = NextRecord(r)) kinds.push_back(KindOf(r));
    EXPECT_EQ(kinds,
              (std::vector<uint64_t>{kI2cInfo, kI2cWseq, kI2cWseq, kI2cRseq, kI2cRseq, kI2cRseq}));
  }
  EXPECT_EQ(i2c, (std::vector<uint64_t>{1, 2, 3}));
}

TEST(BuiltinTable, TypeTablesAndPreserveTables) {
  struct Entry {
    uint64_t table, value, mask;
    const char* name;  // nullptr: not pinned
    uint64_t type, size;
    int64_t sub;  // -1: a seven-argument entry
  };
  // Tables 2 and 3 are pinned by their masks only.
  const Entry expected[] = {
      {1, 0, 1, nullptr, TYPE_NOFLASH, 0, -1},
      {1, 1, 1, nullptr, TYPE_PARALLEL, 0, -1},
      {4, 0, 0, "I2C EEPROM", TYPE_DOVI2C, 0x80, -1},
      {5, 0, 3, "No ROM", TYPE_NOROM, 0, -1},
      {5, 1, 3, "AT25F1024/C", TYPE_TOLM_AT25F, 0x20000, -1},
      {5, 2, 3, "M25P05/C", TYPE_TOLM_STM25P, 0x10000, -1},
      {5, 3, 3, "M25P10/C", TYPE_TOLM_STM25P, 0x20000, -1},
      {6, 0, 0, "SiI 1930", TYPE_SII1930, 0x4000, 2},
      {7, 0, 0, "DDC/1", TYPE_SI2C, 0x100, 1},
      {8, 0, 0, "DDC/2", TYPE_SI2C, 0x100, 1},
      {9, 0, 0, "DDC/3", TYPE_SI2C, 0x100, 1},
      {10, 0, 0, "P&D/1", TYPE_SI2C, 0x100, 3},
      {11, 0, 0, "P&D/2", TYPE_SI2C, 0x100, 3},
      {12, 0, 0, "P&D/3", TYPE_SI2C, 0x100, 3},
      {13, 0, 0, "Quarn SPI", TYPE_QUARNSPI, 0x10000, 1},
      {14, 0, 0, "Pellam SPI", TYPE_PELLAMSPI, 0x40000, 1},
  };
  std::map<uint64_t, std::vector<const TableWord*>> entries;
  std::vector<uint64_t> ids;
  for (const TableWord* t : OfKind(kTypeTable)) {
    ids.push_back(Arg(t, 0));
    for (const TableWord* e = NextRecord(t);
         KindOf(e) == kTypeTableEntry || KindOf(e) == kTypeTableEntry2; e = NextRecord(e))
      entries[Arg(t, 0)].push_back(e);
  }
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  size_t total = 0;
  for (auto& [id, list] : entries) {
    total += list.size();
    for (const TableWord* e : list) {
      EXPECT_EQ(Arg(e, 5), 1u) << "delay, table " << id;
      EXPECT_EQ(Arg(e, 6), 1u) << "retries, table " << id;
      if (id == 2 || id == 3) {
        EXPECT_EQ(Arg(e, 1), id == 2 ? 7u : 15u);
      }
    }
  }
  EXPECT_EQ(total, 30u);
  std::map<uint64_t, size_t> seen;
  for (const Entry& x : expected) {
    SCOPED_TRACE(testing::Message() << "table " << x.table << " entry " << seen[x.table]);
    ASSERT_LT(seen[x.table], entries[x.table].size());
    const TableWord* e = entries[x.table][seen[x.table]++];
    EXPECT_EQ(KindOf(e), x.sub < 0 ? kTypeTableEntry : kTypeTableEntry2);
    EXPECT_EQ(Arg(e, 0), x.value);
    EXPECT_EQ(Arg(e, 1), x.mask);
    if (x.name) {
      EXPECT_STREQ(TextArg(e, 2), x.name);
    }
    EXPECT_EQ(Arg(e, 3), x.type);
    if (x.type != TYPE_NOFLASH) {
      EXPECT_EQ(Arg(e, 4), x.size);
    }
    if (x.sub >= 0) {
      EXPECT_EQ(Arg(e, 7), uint64_t(x.sub));
    }
  }
  // Entries per table as documented; tables 2 and 3 are documented by their sum and masks.
  const std::map<uint64_t, size_t> counts = {{1, 2}, {4, 1},  {5, 4},  {6, 1},  {7, 1},  {8, 1},
                                             {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}};
  for (auto [id, count] : counts) EXPECT_EQ(entries[id].size(), count) << "table " << id;
  EXPECT_EQ(entries[2].size() + entries[3].size(), 14u);
  EXPECT_LE(entries[2].size(), 8u);   // strap mask 7
  EXPECT_LE(entries[3].size(), 16u);  // strap mask 15

  std::vector<std::vector<uint64_t>> preserve;
  for (const TableWord* t : OfKind(kPreserveTable)) {
    std::vector<uint64_t> bytes{Arg(t, 0)};
    for (const TableWord* b = NextRecord(t); KindOf(b) == kPreserveByte; b = NextRecord(b)) {
      bytes.push_back(Arg(b, 0));
      bytes.push_back(Arg(b, 1));
    }
    preserve.push_back(bytes);
  }
  EXPECT_EQ(preserve, (std::vector<std::vector<uint64_t>>{{1, 0x7A, 0x03, 0x7B, 0xF0},
                                                          {2, 0x7A, 0x01, 0x7B, 0x30}}));
}

TEST(BuiltinTable, SpiCommandSets) {
  const std::vector<std::vector<uint64_t>> codes = {
      {0x9F, 0xC7, 0xD8, 0x06, 0x04, 0x05, 0x01, 0x00, 0x03, 0x02},
      {0x90, 0xC7, 0xD8, 0x06, 0x04, 0x05, 0x01, 0x00, 0x03, 0x02},
      {0xAB, 0xC7, 0xD8, 0x06, 0x04, 0x05, 0x01, 0x00, 0x03, 0x02},
      {0x15, 0x62, 0xD8, 0x06, 0x04, 0x05, 0x01, 0x00, 0x03, 0x02},
      {0x90, 0x60, 0x52, 0x06, 0x04, 0x05, 0x01, 0x50, 0x03, 0x02},
      {0x90, 0x60, 0x52, 0x06, 0x04, 0x05, 0x01, 0x35, 0x03, 0x02}};
  auto args = [](const TableWord* r) {
    std::vector<uint64_t> v;
    for (int i = 0; i < RecordArgCount(KindOf(r)); ++i) v.push_back(Arg(r, i));
    return v;
  };
  std::vector<const TableWord*> sets = OfKind(kSpiCmdTable);
  ASSERT_EQ(sets.size(), 6u);
  for (size_t s = 0; s < sets.size(); ++s) {
    SCOPED_TRACE(testing::Message() << "set " << s + 1);
    EXPECT_EQ(Arg(sets[s], 0), s + 1);
    const TableWord* r = NextRecord(sets[s]);
    std::vector<uint64_t> dummy(10, 0);
    if (s + 1 != 1 && s + 1 != 4) dummy[kSpiReadId] = 3;
    const std::vector<std::pair<uint64_t, std::vector<uint64_t>>> want = {
        {kSpiCmdCode, codes[s]},
        {kSpiCmdAddr, {0, 0, 0, 0, 0, 0, 0, 0, 3, 3}},
        {kSpiCmdDummy, dummy},
        {kSpiCmdStatus, {1, 1, 2, 2}},
        {kSpiCmdWp, {0x0C, 0x04, 0x0C, 0x0C, 0x80, 0x80, 0x8C, 0x00}}};
    for (const auto& [kind, values] : want) {
      ASSERT_EQ(KindOf(r), kind);
      EXPECT_EQ(args(r), values) << "kind " << kind;
      r = NextRecord(r);
    }
  }
}

TEST(BuiltinTable, PartRowsSpotChecks) {
  struct Spi {
    size_t index;
    const char* name;
    uint64_t size, page, sector, set, maker, type, capacity;
  };
  const Spi spi[] = {
      {0, "M25P05", 0x10000, 0x100, 0x8000, 1, 0x20, 0x20, 0x10},
      {5, "S25FL001", 0x20000, 0x100, 0x10000, 1, 0x01, 0x02, 0x10},
      {14, "MX25L102lE", 0x20000, 0x20, 0x10000, 1, 0xC2, 0x22, 0x11},
      {17, "IS25LP016D", 0x100000, 0x100, 0x10000, 2, 0x9D, 0x14, 0x00},
      {25, "W25Q32BV/FV", 0x400000, 0x100, 0x10000, 1, 0xEF, 0x40, 0x16},
      {32, "SST25VF020B", 0x40000, 0x2, 0x40000, 5, 0xBF, 0x8C, 0x00},
      {33, "PM25LV512", 0x10000, 0x100, 0x8000, 3, 0x9D, 0x7B, 0x7F},
      {37, "GD25Q21B", 0x40000, 0x100, 0x1000, 1, 0xC8, 0x40, 0x12},
      {40, "M25P05/c", 0x10000, 0x100, 0x8000, 3, 0x05, 0x05, 0x05},
      {46, "AT25F1024", 0x20000, 0x80, 0x8000, 4, 0x1F, 0x60, 0x60},
      {50, "F25L01PA", 0x10000, 0x10, 0x100, 1, 0x8C, 0x30, 0x11},
      {51, "FM25Q08A", 0x100000, 0x100, 0x10000, 2, 0xA1, 0x13, 0x00},
      {54, "BY25Q80BS", 0x100000, 0x100, 0x10000, 1, 0x68, 0x40, 0x14},
  };
  std::vector<const TableWord*> rows = OfKind(kSpiType);
  ASSERT_EQ(rows.size(), 55u);
  for (const Spi& x : spi) {
    SCOPED_TRACE(x.name);
    const TableWord* r = rows[x.index];
    EXPECT_STREQ(TextArg(r, 0), x.name);
    EXPECT_EQ(
        (std::vector<uint64_t>{Arg(r, 1), Arg(r, 2), Arg(r, 3), Arg(r, 4), Arg(r, 5), Arg(r, 6),
                               Arg(r, 7)}),
        (std::vector<uint64_t>{x.size, x.page, x.sector, x.set, x.maker, x.type, x.capacity}));
  }

  struct Parallel {
    size_t index;
    uint64_t id;
    const char* name;
    uint64_t size, sector;
  };
  const Parallel parallel[] = {
      {0, 0xDC1F, "AT29C256", 0x8000, 0x40},   {9, 0xC41F, "AT29LV040A", 0x80000, 0x100},
      {15, 0xB001, "AM29F002B", 0x40000, 0},   {16, 0x3401, "AM29F002B", 0x40000, 0},
      {20, 0x08BF, "29LE010", 0x20000, 0x80},  {31, 0x0040, "V29C51000T", 0x10000, 0},
      {35, 0xC8DA, "W29EE512", 0x10000, 0x80}, {38, 0x1E9D, "Pm29LV104RT", 0x80000, 0},
      {42, 0x2320, "M29W010B", 0x20000, 0},
  };
  rows = OfKind(kParallel);
  ASSERT_EQ(rows.size(), 43u);
  for (const Parallel& x : parallel) {
    SCOPED_TRACE(x.name);
    const TableWord* r = rows[x.index];
    EXPECT_EQ(Arg(r, 0), x.id);
    EXPECT_STREQ(TextArg(r, 1), x.name);
    EXPECT_EQ(Arg(r, 2), x.size);
    EXPECT_EQ(Arg(r, 3), x.sector);
  }
}

using IdRanges = std::vector<std::pair<uint32_t, uint32_t>>;

std::set<uint32_t> Ids(const IdRanges& ranges) {
  std::set<uint32_t> out;
  for (auto [first, last] : ranges)
    for (uint32_t id = first; id <= last; ++id) out.insert(id);
  return out;
}

TEST(BuiltinTable, DeviceIdsPerClass) {
  const std::map<uint64_t, IdRanges> expected = {
      {5,
       {{0x6600, 0x663F},
        {0x6660, 0x666F},
        {0x6700, 0x679F},
        {0x6800, 0x685F},
        {0x6880, 0x68FF},
        {0x9400, 0x94FF},
        {0x9500, 0x959F},
        {0x95C0, 0x95FF}}},
      {7, {{0x7A7A, 0x7A7A}}},
      {13, {{0x6640, 0x665F}}},
      {14, {{0x67A0, 0x67BF}}},
      {16, {{0x6900, 0x691F}}},
      {17, {{0x6920, 0x693F}}},
      {18, {{0x7300, 0x730F}}},
      {19, {{0x67C0, 0x67DF}, {0x6FDF, 0x6FDF}}},
      {20, {{0x6940, 0x695F}, {0x67E0, 0x67FF}, {0x6980, 0x699F}}},
      {21, {{0x6860, 0x687F}}},
      {22, {{0x69A0, 0x69BF}}},
      {23, {{0x66A0, 0x66BF}}},
      {24, {{0x7310, 0x7310}, {0x7312, 0x7312}, {0x731F, 0x731F}}},
      {25, {{0x7340, 0x7341}, {0x7347, 0x7347}, {0x734F, 0x734F}}},
      {26, {{0x7360, 0x7360}}},
      {28, {{0x73AF, 0x73AF}, {0x73BF, 0x73BF}}},
      {29, {{0x73C0, 0x73C0}, {0x73DF, 0x73DF}}},
      {30, {{0x73E0, 0x73E0}, {0x73FF, 0x73FF}}},
  };
  std::map<uint64_t, std::set<uint32_t>> matched;
  for (const TableWord* asic : OfKind(kAsic)) {
    uint64_t asicClass = Arg(asic, 1);
    SCOPED_TRACE(TextArg(asic, 0));
    int checks = 0;
    for (const TableWord* r : Detection(asic)) {
      if (!IsDeviceIdCheck(r)) continue;
      ++checks;
      uint64_t mask = Arg(r, 1);
      EXPECT_EQ(mask == 0xFFFF, asicClass != 6) << std::hex << mask;
      if (asicClass == 6) {
        EXPECT_TRUE(mask == 0xFFE0 || mask == 0xFFFE);
      }
      for (uint32_t id = 0; id <= 0xFFFF; ++id)
        if (Arg(r, 2) <= (id & mask) && (id & mask) <= Arg(r, 3)) matched[asicClass].insert(id);
      if (asicClass == 5) {
        uint64_t span = Arg(r, 3) - Arg(r, 2) + 1;
        EXPECT_TRUE(span >= 16 && span <= 64) << span;
      }
    }
    EXPECT_EQ(checks, asicClass == 12 ? 0 : 1);
  }
  for (const auto& [asicClass, ranges] : expected)
    EXPECT_EQ(matched[asicClass], Ids(ranges)) << "class " << asicClass;
  for (uint32_t id : Ids({{0xAC00, 0xAC1F}, {0x4D10, 0x4D10}, {0x4D50, 0x4D50}, {0x4D52, 0x4D52}}))
    EXPECT_TRUE(matched[6].count(id)) << std::hex << id;
}

// The strap bit that tells the two GPUs of a board apart, by class.
std::set<std::pair<uint64_t, uint64_t>> StrapBits(uint64_t asicClass) {
  if (asicClass == 5) return {{0x541C, 8}, {0x541C, 13}, {0x541C, 16}};
  if (asicClass >= 12 && asicClass <= 20) return {{0x541C, 4}};
  return {{0x3480, 2}};
}

TEST(BuiltinTable, AsicRecordsTheirTablesStrapsAndLists) {
  std::vector<const TableWord*> asics = OfKind(kAsic);
  ASSERT_EQ(asics.size(), 158u);
  std::map<uint64_t, int> registerTold;  // class 5 records told apart by a register value
  for (size_t i = 0; i < asics.size(); ++i) {
    const TableWord* a = asics[i];
    uint64_t c = Arg(a, 1);
    SCOPED_TRACE(TextArg(a, 0));
    uint64_t table = c == 6 ? 4 : c == 7 ? 5 : c <= 20 ? 13 : 14;
    EXPECT_EQ(Arg(a, 2), table);
    EXPECT_EQ(Arg(a, 6), 0u) << "preserve table";
    if (c == 7) {
      EXPECT_EQ((std::vector<uint64_t>{Arg(a, 3), Arg(a, 4), Arg(a, 5)}),
                (std::vector<uint64_t>{0xC0, 11, 3}));
    } else {
      EXPECT_EQ(Arg(a, 4), 0u);
      EXPECT_EQ(Arg(a, 5), 0u);
    }

    std::vector<const TableWord*> det = Detection(a);
    std::vector<const TableWord*> lists = Lists(a);
    // Revision windows only for these classes, and ahead of the device-ID check.
    bool idSeen = false, revision = false;
    for (const TableWord* r : det) {
      if (IsDeviceIdCheck(r)) idSeen = true;
      if (KindOf(r) == kDetPciCmp && Arg(r, 0) == 8) {
        revision = true;
        EXPECT_FALSE(idSeen);
        EXPECT_EQ(Arg(r, 1), 0xFFu);
        EXPECT_EQ(Arg(r, 4), kDetInRangeGoOn);
      }
    }
    EXPECT_EQ(revision, c == 19 || c >= 28);

    size_t cinit = 0, wrena = 0, wrdis = 0;
    for (const TableWord* r : lists) {
      cinit += KindOf(r) == kCinit;
      wrena += KindOf(r) == kWrena;
      wrdis += KindOf(r) == kWrdis;
    }
    if (c == 6) {
      EXPECT_TRUE(cinit == 13 || cinit == 15) << cinit;
      EXPECT_EQ(lists.size(), cinit);
      continue;
    }
    if (c == 7) {
      EXPECT_GE(cinit, 1u);
      EXPECT_EQ(wrena, 3u);
      EXPECT_EQ(wrdis, 3u);
      continue;
    }

    std::vector<const TableWord*> straps;
    for (const TableWord* r : det)
      if (KindOf(r) == kDetRegCmp && (Arg(r, 0) == 0x541C || Arg(r, 0) == 0x3480))
        straps.push_back(r);
    if (c == 5 && straps.empty()) {
      // Told apart by one register value instead of a strap bit.
      ++registerTold[c];
      ASSERT_EQ(det.size(), 2u);
      const TableWord* cmp = det[1];
      EXPECT_EQ(KindOf(cmp), kDetRegCmp);
      EXPECT_TRUE(std::set<uint64_t>({0x1600, 0x20FC, 0x55E4, 0x628, 0xBE4}).count(Arg(cmp, 0)))
          << std::hex << Arg(cmp, 0);
      EXPECT_EQ(Arg(cmp, 2), Arg(cmp, 3)) << "one value";
      EXPECT_EQ(Arg(cmp, 4), DET_PASS);
      continue;
    }
    // A primary and its secondary: alike but for the strap check.
    ASSERT_EQ(straps.size(), 1u);
    const TableWord* s = straps[0];
    uint64_t bitMask = Arg(s, 1);
    int bit = std::countr_zero(bitMask);
    EXPECT_EQ(bitMask, uint64_t(1) << bit);
    EXPECT_TRUE(StrapBits(c).count({Arg(s, 0), uint64_t(bit)}))
        << std::hex << Arg(s, 0) << "/" << bit;
    EXPECT_EQ(Arg(s, 4), DET_FAIL);
    bool secondary = Arg(s, 2) == 0;
    EXPECT_EQ(Arg(s, 2), secondary ? 0 : bitMask);
    EXPECT_EQ(Arg(s, 3), Arg(s, 2));
    const TableWord* partner = secondary ? asics[i - 1] : asics[i + 1];
    EXPECT_EQ(Arg(partner, 1), c);
    std::vector<const TableWord*> other = Detection(partner);
    ASSERT_EQ(other.size(), det.size());
    for (size_t k = 0; k < det.size(); ++k) {
      if (det[k] == s) continue;
      for (int w = 0; w <= RecordArgCount(KindOf(det[k])); ++w)
        EXPECT_EQ(det[k][w], other[k][w]) << "record " << k;
    }
    size_t routes = secondary && c >= 21 && c <= 23 ? 4 : 0;
    EXPECT_EQ(cinit, routes);
    EXPECT_EQ(lists.size(), routes);
  }
  EXPECT_EQ(registerTold[5], 6);
}

}  // namespace
