// Selecting boards of every ASIC class of the built-in table on a simulated PC.
#include <gtest/gtest.h>

#include <string>

#include "flash/backends/backends.h"
#include "flash/flash_context.h"
#include "support/sim_pc.h"

namespace {

using namespace flash;

struct Board {
  const char* name;
  std::string json;  // one device entry
  uint32_t asicClass;
  const char* asicName;
  uint32_t romType;
  uint64_t romSize;
};

std::string Gpu(const std::string& keys) {
  return R"({"kind": "gpu", "rom": {"size": "0x20000", "bytes": [85, 170, 64]}, )" + keys + "}";
}

TEST(Selection, EveryClassOfTheBuiltinTable) {
  const Board boards[] = {
      {"class 5", Gpu(R"("device_id": "0x6810")"), 5, "Ardent 6800", TYPE_QUARNSPI, 0x10000},
      {"class 5 second GPU", Gpu(R"("device_id": "0x6810", "straps": {"0x541C": "0x2000"})"), 5,
       "Ardent 6800 (2)", TYPE_QUARNSPI, 0x10000},
      {"class 5 by register", Gpu(R"("device_id": "0x9450", "registers": {"0x628": "0x10000"})"), 5,
       "Ardent 9440 rev4", TYPE_QUARNSPI, 0x10000},
      {"class 6", Gpu(R"("device_id": "0xAC05", "class": "0x038000")"), 6, "Vireo Media AC00",
       TYPE_DOVI2C, 0x80},
      {"class 7", Gpu(R"("device_id": "0x7A7A",
          "index_pairs": [{"index": "0xA0", "data": "0xA4",
                           "straps": {"0x0": "0x12", "0xC0": "0x1000"}}])"),
       7, "Tandem Bridge A", TYPE_TOLM_STM25P, 0x10000},
      {"class 7 other vendor", Gpu(R"("device_id": "0x7A7A", "vendor": "0x1234",
          "index_pairs": [{"index": "0xA0", "data": "0xA4",
                           "straps": {"0x0": "0x05", "0xC0": "0x0800"}}])"),
       7, "Tandem Bridge", TYPE_TOLM_AT25F, 0x20000},
      {"class 12", Gpu(R"("device_id": "0x1234", "straps": {"0x3E018": "0x77772C00"})"), 12,
       "Corvid", TYPE_QUARNSPI, 0x10000},
      {"class 13", Gpu(R"("device_id": "0x6650")"), 13, "Quarn 6640", TYPE_QUARNSPI, 0x10000},
      {"class 13 second GPU", Gpu(R"("device_id": "0x6650", "straps": {"0x541C": "0x10"})"), 13,
       "Quarn 6640 (2)", TYPE_QUARNSPI, 0x10000},
      {"class 14", Gpu(R"("device_id": "0x67A5")"), 14, "Quarn 67A0", TYPE_QUARNSPI, 0x10000},
      {"class 16", Gpu(R"("device_id": "0x6905")"), 16, "Lumen 6900", TYPE_QUARNSPI, 0x10000},
      {"class 17", Gpu(R"("device_id": "0x6925")"), 17, "Lumen 6920", TYPE_QUARNSPI, 0x10000},
      {"class 18", Gpu(R"("device_id": "0x7301")"), 18, "Lumen 7300", TYPE_QUARNSPI, 0x10000},
      {"class 19", Gpu(R"("device_id": "0x67C8", "revision": "0x45")"), 19, "Ember 67C0 r40",
       TYPE_QUARNSPI, 0x10000},
      {"class 19 late revision", Gpu(R"("device_id": "0x6FDF", "revision": "0xE1")"), 19,
       "Ember 6FDF rE0", TYPE_QUARNSPI, 0x10000},
      {"class 20", Gpu(R"("device_id": "0x6985")"), 20, "Ember 6980", TYPE_QUARNSPI, 0x10000},
      // The strap of the second GPU is never read for these classes: the primary matches.
      {"class 21", Gpu(R"("device_id": "0x6863", "straps": {"0x3480": "0x4"})"), 21, "Pellam 6860",
       TYPE_PELLAMSPI, 0x40000},
      {"class 22", Gpu(R"("device_id": "0x69A1")"), 22, "Pellam 69A0", TYPE_PELLAMSPI, 0x40000},
      {"class 23", Gpu(R"("device_id": "0x66A1")"), 23, "Pellam 66A0", TYPE_PELLAMSPI, 0x40000},
      {"class 24", Gpu(R"("device_id": "0x731F")"), 24, "Solace 731F", TYPE_PELLAMSPI, 0x40000},
      {"class 25", Gpu(R"("device_id": "0x7341")"), 25, "Solace 7340", TYPE_PELLAMSPI, 0x40000},
      {"class 26", Gpu(R"("device_id": "0x7360")"), 26, "Solace 7360", TYPE_PELLAMSPI, 0x40000},
      {"class 28", Gpu(R"("device_id": "0x73AF", "revision": "0xC3")"), 28, "Tessel 73AF rC0",
       TYPE_PELLAMSPI, 0x40000},
      {"class 29", Gpu(R"("device_id": "0x73DF", "revision": "0x10")"), 29, "Tessel 73DF r00",
       TYPE_PELLAMSPI, 0x40000},
      {"class 30", Gpu(R"("device_id": "0x73FF", "revision": "0xC5", "straps": {"0x3480": "4"})"),
       30, "Tessel 73FF rC0", TYPE_PELLAMSPI, 0x40000},
  };
  for (const Board& b : boards) {
    SCOPED_TRACE(b.name);
    flashtest::SimPc pc("[" + b.json + "]");
    CFlash& ctx = pc.Ctx();
    ASSERT_TRUE(pc.Select());
    EXPECT_EQ(ctx.asicClass, b.asicClass);
    EXPECT_EQ(ctx.asicName, b.asicName);
    ASSERT_TRUE(CFlash::OpenAccess(ctx));
    EXPECT_EQ(ctx.romType, b.romType);
    EXPECT_EQ(CFlash::GetRomSize(ctx), b.romSize);
    bool indirect =
        b.asicClass == 13 || b.asicClass == 14 || (b.asicClass >= 16 && b.asicClass <= 20);
    // The GFX-off hook of class 22 leaves the pair on the GFX-off state register.
    EXPECT_EQ(ctx.indexRegister, indirect ? 0x208u : b.asicClass == 22 ? 0x38u : 0u);
    if (b.asicClass >= 21) {
      EXPECT_EQ(pc.RegisterReads(0x3480), 0u);
    }
    if (b.romType >= TYPE_SWSPI) {
      EXPECT_EQ(ctx.spiPartName, ctx.romTypeName);  // no part answered
    }
  }
}

TEST(Selection, AnUnknownDeviceMatchesNothing) {
  flashtest::SimPc pc("[" + Gpu(R"("device_id": "0x1234")") + "]");
  EXPECT_FALSE(pc.Select());
  EXPECT_EQ(pc.Ctx().error, 1);
  EXPECT_EQ(pc.Ctx().bus, 255);  // unmapped again
  EXPECT_FALSE(CFlash::OpenAccess(pc.Ctx()));
}

TEST(Selection, MatchIndexPicksALaterMatchButNotOnClass6) {
  // Device 0x6710 with register 0x1600 set matches a register-identified record and the pair.
  flashtest::SimPc pc("[" + Gpu(R"("device_id": "0x6710", "registers": {"0x1600": "0x301"})") +
                      "," + Gpu(R"("device_id": "0x4D50", "class": "0x038000")") + "]");
  ASSERT_TRUE(pc.Select(1, 0));
  EXPECT_EQ(pc.Ctx().asicName, "Ardent 6700 rev1");
  ASSERT_TRUE(pc.Select(1, 1));
  EXPECT_EQ(pc.Ctx().asicName, "Ardent 6700");
  ASSERT_TRUE(pc.Select(2, 0));
  EXPECT_EQ(pc.Ctx().asicClass, 6u);
  EXPECT_FALSE(pc.Select(2, 1));
  EXPECT_EQ(pc.Ctx().error, 1);
}

TEST(Selection, Class8IsSkippedUntilItIsNoLongerExcluded) {
  const char* table =
      "type_table 1\n"
      "type_table_entry2 0 0 \"DDC EEPROM\" type_si2c 100 1 1 0\n"
      "asic \"Panel Link\" class_8 1 0 0 0 0\n"
      "det_pcicmp 2 ffff 5a00 5a0f det_pass\n";
  flashtest::SimPc pc("[" + Gpu(R"("device_id": "0x5A01")") + "]", table);
  ASSERT_EQ(pc.Ctx().useParsedTable, 1);
  EXPECT_FALSE(pc.Select());
  pc.Ctx().excludedClassCount = 0;  // what "-ddc" leaves of the default list
  ASSERT_TRUE(pc.Select());
  EXPECT_EQ(pc.Ctx().asicName, "Panel Link");
  ASSERT_TRUE(CFlash::OpenAccess(pc.Ctx()));
  EXPECT_EQ(pc.Ctx().romType, uint32_t(TYPE_SI2C));
}

}  // namespace
