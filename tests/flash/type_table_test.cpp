#include "flash/type_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "flash/flash_context.h"
#include "flash/token_reader.h"
#include "support/flash_fixture.h"

namespace {

using namespace flash;

TEST(TypeTable, FindTypeRecordStopsAtEndAndUnknownKinds) {
  const TableWord* table = BuiltinTypeTable();
  const TableWord* first = FindTypeRecord(kTypeTable, table, TableEnd(table));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Arg(first, 0), 1u);
  EXPECT_EQ(FindTypeRecord(38, table, TableEnd(table)), nullptr);

  // A record that does not fit before `end` is not returned, nor anything after it.
  TableWord words[] = {kFormat, 100, kTypeTable, 7, kEnd};
  EXPECT_EQ(FindTypeRecord(kTypeTable, words, words + 3), nullptr);
  EXPECT_EQ(FindTypeRecord(kTypeTable, words, words + 4), words + 2);
  TableWord unknown[] = {40, kTypeTable, 1, kEnd};
  EXPECT_EQ(FindTypeRecord(kTypeTable, unknown, unknown + 4), nullptr);
}

TEST(TypeTable, BuiltinTableHasTheRecordsItPromises) {
  const TableWord* table = BuiltinTypeTable();
  const TableWord* end = TableEnd(table);
  std::map<uint64_t, int> kinds;
  std::map<uint64_t, int> asicsPerClass;
  size_t records = 0;
  const TableWord* r = table;
  for (; RecordFits(r, end) && KindOf(r) != kEnd; r = NextRecord(r)) {
    ++kinds[KindOf(r)];
    ++records;
    if (KindOf(r) == kAsic) ++asicsPerClass[Arg(r, 1)];
  }
  ASSERT_EQ(KindOf(r), kEnd) << "the table ends with END inside its bound";
  EXPECT_EQ(kinds[kAsic], 158);
  EXPECT_EQ(kinds[kSpiType], 55);
  EXPECT_EQ(kinds[kParallel], 43);
  EXPECT_EQ(kinds[kSpiCmdTable], 6);
  EXPECT_EQ(kinds[kTypeTable], 14);
  EXPECT_EQ(kinds[kTypeTableEntry] + kinds[kTypeTableEntry2], 30);
  EXPECT_EQ(kinds[kI2cTable], 3);
  EXPECT_EQ(kinds[kI2cWseq], 6);
  EXPECT_EQ(kinds[kI2cRseq], 9);
  EXPECT_EQ(kinds[kPreserveTable], 2);
  const std::map<uint64_t, int> expected = {
      {5, 52}, {6, 4},  {7, 2},  {12, 2}, {13, 2}, {14, 2}, {16, 2}, {17, 2},  {18, 2},  {19, 20},
      {20, 6}, {21, 2}, {22, 2}, {23, 2}, {24, 6}, {25, 6}, {26, 2}, {28, 16}, {29, 16}, {30, 10}};
  EXPECT_EQ(asicsPerClass, expected);
}

TEST(TypeTable, EveryRegisterWriteOfADetectionWalkComesAfterItsDeviceCheck) {
  const TableWord* table = BuiltinTypeTable();
  const TableWord* end = TableEnd(table);
  for (const TableWord* a = FindTypeRecord(kAsic, table, end); a;
       a = FindTypeRecord(kAsic, NextRecord(a), end)) {
    bool deviceChecked = false;
    for (const TableWord* r = NextRecord(a);
         KindOf(r) >= kDetPciRmw && KindOf(r) != kAsic && KindOf(r) != kEnd; r = NextRecord(r)) {
      if (KindOf(r) == kDetPciCmp && Arg(r, 0) == 2) deviceChecked = true;
      if (KindOf(r) == kDetRegRmw || KindOf(r) == kDetPciRmw) {
        EXPECT_TRUE(deviceChecked) << TextArg(a, 0);
      }
    }
  }
}

TEST(TypeTable, BuildTypeIndexJoinsPartsWithTheirCommandSets) {
  auto ctx = flashtest::MakeContext();
  ASSERT_EQ(ctx->spiPartCount, 55u);
  const SpiPartRow* sst = nullptr;
  for (uint32_t i = 0; i < ctx->spiPartCount; ++i)
    if (std::string(ctx->spiParts[i].name) == "SST25VF512") sst = &ctx->spiParts[i];
  ASSERT_NE(sst, nullptr);
  EXPECT_EQ(sst->pageSize, 1u);
  EXPECT_EQ(sst->sectorSize, 0x8000u);
  EXPECT_EQ(sst->commands[kSpiEnableWriteStatus].opcode, 0x50);
  EXPECT_EQ(sst->commands[kSpiReadId].opcode, 0x90);
  EXPECT_EQ(sst->commands[kSpiReadId].dummyBytes, 3);
  EXPECT_EQ(sst->commands[kSpiRead].addressBytes, 3);
  EXPECT_EQ(sst->id[0], 0xBF);
  EXPECT_EQ(sst->id[1], 0x48);
  const uint8_t wp[8] = {0x0C, 0x04, 0x0C, 0x0C, 0x80, 0x80, 0x8C, 0x00};
  EXPECT_EQ(0, std::memcmp(sst->writeProtect, wp, 8));
  const SpiPartRow& big = ctx->spiParts[25];
  EXPECT_STREQ(big.name, "W25Q32BV/FV");
  EXPECT_EQ(big.size, 0x400000u);
}

TEST(TypeTable, BuildTypeIndexStopsAtAMissingCommandSet) {
  auto ctx = flashtest::MakeContext(
      "spi_cmd_table 1\n"
      "spi_cmd_code 9f c7 d8 6 4 5 1 0 3 2\n"
      "spi_type A 10000 100 1000 1 ef 40 13\n"
      "spi_type B 10000 100 1000 7 ef 40 14\n"
      "spi_type C 10000 100 1000 1 ef 40 15\n");
  ASSERT_EQ(ctx->useParsedTable, 1);
  ASSERT_EQ(ctx->spiPartCount, 1u);
  EXPECT_STREQ(ctx->spiParts[0].name, "A");
  EXPECT_EQ(ctx->spiParts[0].commands[kSpiChipErase].opcode, 0xC7);
}

TEST(TypeTable, BuildTypeIndexKeepsAtMost102Rows) {
  std::string text = "spi_cmd_table 1\nspi_cmd_code 9f c7 d8 6 4 5 1 0 3 2\n";
  for (int i = 0; i < 110; ++i)
    text += "spi_type P" + std::to_string(i) + " 10000 100 1000 1 ef 40 13\n";
  auto ctx = flashtest::MakeContext(text.c_str());
  ASSERT_EQ(ctx->useParsedTable, 1);
  EXPECT_EQ(ctx->spiPartCount, 102u);
  EXPECT_STREQ(ctx->spiParts[101].name, "P101");
  EXPECT_EQ(sizeof(ctx->spiParts), 102 * 80u);
}

// --- text form ---

TEST(TypeTableText, AParsedTableBecomesActive) {
  auto ctx = flashtest::MakeContext(
      "// a comment line\n"
      "FORMAT(100)\n"
      "\n"
      "type_table 1\r\n"
      "type_table_entry 0 1 \"No Flash\" type_noflash 10000 1 1\n"
      "asic \"Test Board\" class_8 1 0 0 0 0\n"
      "det_pcicmp 2 ffff 6860 687f det_pass\n"
      "i2c_wseq 1 0 1 0 0 0 0 0 i2cad 7 0\n"
      "end\n");
  ASSERT_EQ(ctx->useParsedTable, 1);
  EXPECT_EQ(ctx->error, 0);
  const TableWord* t = ActiveTypeTable(*ctx);
  EXPECT_EQ(t, ctx->parsedTable.data());
  EXPECT_EQ(KindOf(t), kTypeTable);
  const TableWord* entry = NextRecord(t);
  EXPECT_STREQ(TextArg(entry, 2), "No Flash");
  EXPECT_EQ(Arg(entry, 3), uint64_t(TYPE_NOFLASH));
  EXPECT_EQ(Arg(entry, 4), 0x10000u);
  const TableWord* asic = NextRecord(entry);
  EXPECT_EQ(Arg(asic, 1), 8u);
  const TableWord* cmp = NextRecord(asic);
  ASSERT_EQ(KindOf(cmp), kDetPciCmp);
  EXPECT_EQ(Arg(cmp, 2), 0x6860u);
  EXPECT_EQ(Arg(cmp, 3), 0x687Fu);
  EXPECT_EQ(Arg(cmp, 4), DET_PASS);
  const TableWord* seq = NextRecord(cmp);
  EXPECT_EQ(Arg(seq, 8), 0x2000007u);
  EXPECT_EQ(KindOf(NextRecord(seq)), kEnd);
}

TEST(TypeTableText, SeveralRecordsOnALineAndTrailingComments) {
  auto ctx = flashtest::MakeContext(
      "type_table 1 type_table 2 // comment words that are no keywords\n"
      "preserve_table(1) preserve_byte(7a 3)");  // no line end at the end of the text
  ASSERT_EQ(ctx->useParsedTable, 1);
  const TableWord* r = ctx->parsedTable.data();
  std::vector<uint64_t> kinds;
  for (; KindOf(r) != kEnd; r = NextRecord(r)) kinds.push_back(KindOf(r));
  EXPECT_EQ(kinds, (std::vector<uint64_t>{kTypeTable, kTypeTable, kPreserveTable, kPreserveByte}));
}

TEST(TypeTableText, ErrorsNameTheirLineAndKeepTheBuiltinTable) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"det_pcicmp 2 ffff 6860 687f pass\n", 1},
      {"type_table 1\ntype_table_entry 0 0 X type_swspi 10000 1 1\n", 2},
      {"type_table 1\n\ntype_table_entry2 0 0 X type_bogus 10000 1 1 1\n", 3},
      {"type_table 1\ntype_table 2\ncinit 1 2 3 4\n", 3},  // missing argument
      {"asic X class_13 1 0 0 0 0\n", 1},                  // no keyword for 13
      {"type_table 1\nnonsense\ntype_table 2\n", 2},       // later lines parse
      {"type_table 00\n", 1},                              // 00 is no number
      {"type_table 1\r\ncinit 1 2 3 4 \"\"\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Init turns debug output off; parse again with it on to see the message.
    auto ctx = flashtest::MakeContext(c.text);
    EXPECT_EQ(ctx->useParsedTable, 0);
    EXPECT_EQ(ctx->error, 1);
    EXPECT_EQ(ctx->lastOk, 0);
    EXPECT_EQ(ActiveTypeTable(*ctx), BuiltinTypeTable());
    flashtest::DebugCapture debug(*ctx);
    StringTextStream again(c.text);
    EXPECT_FALSE(ParseTypeTable(*ctx, again));
    EXPECT_EQ(debug.Text(), "error in line " + std::to_string(c.line));
  }
}

TEST(TypeTableText, TextsAreCutTo31Characters) {
  auto ctx = flashtest::MakeContext(
      "type_table 1\n"
      "type_table_entry 0 0 \"a name that is much longer than thirty-one\" type_norom 0 1 1\n");
  ASSERT_EQ(ctx->useParsedTable, 1);
  EXPECT_STREQ(TextArg(NextRecord(ctx->parsedTable.data()), 2), "a name that is much longer than");
}

TEST(TypeTableText, DumpOfASmallTable) {
  auto ctx = flashtest::MakeContext(
      "format 100\n"
      "type_table 5\n"
      "type_table_entry 1 3 \"AT25F1024/C\" type_tolm_at25f 20000 1 2\n"
      "type_table_entry2 0 0 \"DDC/1\" type_si2c 100 1 1 1\n"
      "asic Board class_7 5 c0 b 3 0\n"
      "det_regcmp 541c 10 10 10 det_fail\n"
      "cinit a0 0 a4 0 0\n"
      "wrena a0 0 30\n"
      "wrdis a4 ffffff7f 0\n"
      "parallel dc1f AT29C256 8000 40\n"
      "i2c_table 1\n"
      "i2c_info 5 1 8 1 100\n"
      "swspi_bit 13 0 a 0 9 0 8 0\n"
      "spi_cmd_table 1\n"
      "spi_cmd_status 1 1 2 2\n"
      "spi_type M25P05 10000 100 8000 1 20 20 10\n");
  ASSERT_EQ(ctx->useParsedTable, 1);
  flashtest::DebugCapture debug(*ctx);
  DumpTypeTable(*ctx, ActiveTypeTable(*ctx));
  EXPECT_EQ(debug.Text(),
            "TYPE_TABLE (5)\n"
            "TYPE_TABLE_ENTRY (1, 3, AT25F1024/C, TYPE_TOLM_AT25F , 0x20000, 1, 2)\n"
            "TYPE_TABLE_ENTRY2 (0, 0, DDC/1, TYPE_SI2C       , 0x00100, 1, 1, 1)\n"
            "ASIC (Board, CLASS_7, 5, C0, 11, 3, 0)\n"
            "DET_REGCMP (541C, 10, 10, 10, DET_FAIL)\n"
            "CINIT (A0, 0, A4, 0, 0)\n"
            "WRENA (A0, 0, 30)\n"
            "WRIS (A4, FFFFFF7F, 0)\n"
            "PARALLEL (DC1F, AT29C256, 8000, 40)\n"
            "I2C_TABLE (1)\n"
            "I2C_INFO (5, 1, 8, 1, 100)\n"
            "SWSPI_BIT (13, 0, a, 0, 9, 0, 8, 0)\n"
            "SPI_CMD_TABLE (1)\n"
            "SPI_CMD_STATUS (1, 1, 2, 2)\n"
            "SPI_TYPE (M25P05, 10000, 100, 8000, 1, 20, 20, 10)\n"
            "END\n");
}

TEST(TypeTableText, InitDumpsTheBuiltinTableOnlyWithDebugOutput) {
  auto ctx = flashtest::MakeContext();
  flashtest::DebugCapture debug(*ctx);
  ctx->debugLevel = 0;
  DumpTypeTable(*ctx, BuiltinTypeTable());
  EXPECT_EQ(debug.Text(), "");
  ctx->debugLevel = 1;
  DumpTypeTable(*ctx, BuiltinTypeTable());
  std::string text = debug.Text();
  EXPECT_EQ(text.rfind("FORMAT (100)\n", 0), 0u);
  EXPECT_NE(text.find("SPI_CMD_CODE (9f, c7, d8, 6, 4, 5, 1, 0, 3, 2)\n"), std::string::npos);
  EXPECT_NE(text.find("TYPE_TABLE_ENTRY2 (0, 0, Pellam SPI, TYPE_PELLAMSPI  , 0x40000, 1, 1, 1)\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "END\n");
}

}  // namespace
