// The adapter list on simulated PCs: which functions are listed, what the ROM test and the text
// fields make of each ROM, and the selection of an adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "adapter/flash_cmd.h"
#include "support/board_pc.h"
#include "support/image_builder.h"

namespace {

using cmdtest::BoardPc;
using cmdtest::SpiGpu;
using flashcmd::AdapterRecord;
using flashcmd::CFlashCmd;
using imagetest::Bytes;

Bytes KelpImage() {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  imagetest::AddKelpTexts(layout, {});
  return imagetest::BuildLegacyImage(layout);
}

// Only the ROM's first word: a valid option ROM start with no texts.
Bytes BareRom() {
  Bytes rom(0x800, 0);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = 4;
  imagetest::FixByteChecksum(rom, rom.size());
  return rom;
}

void Load(BoardPc& pc, std::uint8_t bus, const Bytes& bytes, std::uint8_t fill = 0xFF) {
  auto& chip = pc.Chip(bus).Contents();
  std::fill(chip.begin(), chip.end(), fill);
  std::copy(bytes.begin(), bytes.end(), chip.begin());
}

// A maker GPU on function 1 of a device whose function 0 belongs to another maker (bus 9), then
// three maker boards behind root ports of their own (buses 10 to 12, after the bus taken) and a
// device of another maker.
std::string Machine() {
  const std::string board = SpiGpu("0x6810", "W25X10", "base");
  return R"([{"kind": "endpoint", "bus": 9, "device": 0, "function": 0, "vendor": "0x8086"},
             {"kind": "gpu", "bus": 9, "device": 0, "function": 1, "device_id": "0x6810"}, )" +
         board + ", " + board + ", " + board +
         R"(, {"kind": "endpoint", "vendor": "0x8086", "device_id": "0x1234"}])";
}

TEST(ScanAdapters, RecordsOfEveryListedBoard) {
  BoardPc pc(Machine());
  Load(pc, 10, KelpImage());
  Load(pc, 11, {}, 0xFF);
  Load(pc, 12, BareRom());
  CFlashCmd& cmd = pc.Cmd();
  ASSERT_EQ(flashcmd::ScanAdapters(cmd, 25, false, true), 3);

  const AdapterRecord& first = cmd.adapters[0];
  EXPECT_EQ(first.bus, 10);
  EXPECT_EQ(first.deviceId, 0x6810);
  EXPECT_EQ(first.vendorId, 0x1002);
  EXPECT_STREQ(first.flashName, "W25X10");
  EXPECT_EQ(first.RomSize(), 0x20000u);
  EXPECT_EQ(first.testResult, 0);
  EXPECT_EQ(first.validBios, 1);
  EXPECT_STREQ(first.partNumber, "113-D4120100-101");
  EXPECT_STREQ(first.productName, "Vexa Test Board 8GB");
  EXPECT_STREQ(first.date, "2024/03/14 09:30");

  const AdapterRecord& blank = cmd.adapters[1];
  EXPECT_EQ(blank.testResult, 27);
  EXPECT_EQ(blank.validBios, 0);
  EXPECT_STREQ(blank.partNumber, "");

  // The texts come from this ROM's bytes alone, never from the one read before it.
  const AdapterRecord& bare = cmd.adapters[2];
  EXPECT_EQ(bare.testResult, 0);
  EXPECT_EQ(bare.validBios, 1);
  EXPECT_STREQ(bare.partNumber, "");
  EXPECT_STREQ(bare.productName, "");
  EXPECT_STREQ(bare.version, "");
}

TEST(ScanAdapters, ZeroedRomAndCounts) {
  BoardPc pc(Machine());
  Load(pc, 10, {}, 0x00);
  CFlashCmd& cmd = pc.Cmd();
  EXPECT_EQ(flashcmd::ScanAdapters(cmd, 0, false, true), 1);
  EXPECT_EQ(cmd.adapters[0].testResult, 28);
  EXPECT_EQ(flashcmd::ScanAdapters(cmd, 2, true, false), 2);
  // A rescan for fewer adapters leaves no earlier record behind.
  Load(pc, 11, KelpImage());
  EXPECT_EQ(flashcmd::ScanAdapters(cmd, 2, false, true), 2);
  EXPECT_STREQ(cmd.adapters[1].partNumber, "113-D4120100-101");
  EXPECT_EQ(flashcmd::ScanAdapters(cmd, 1, false, true), 1);
  EXPECT_STREQ(cmd.adapters[1].partNumber, "");
}

TEST(ScanAdapters, ChainAndDumpWhenAsked) {
  BoardPc pc(Machine());
  Load(pc, 10, KelpImage());
  CFlashCmd& cmd = pc.Cmd();
  cmd.readChain = 1;
  ASSERT_EQ(flashcmd::ScanAdapters(cmd, 1, false, true), 1);
  EXPECT_EQ(cmd.adapters[0].Chain().Count(), 1);
  EXPECT_NE(std::string(cmd.adapters[0].dumpText), "");
}

TEST(SelectAdapter, ScansOnDemandAndRefusesMissingAdapters) {
  BoardPc pc(Machine());
  CFlashCmd& cmd = pc.Cmd();
  EXPECT_TRUE(flashcmd::SelectAdapter(cmd, 2));
  EXPECT_EQ(cmd.adapterCount, 3);
  EXPECT_EQ(cmd.adapters[2].bus, 12);
  EXPECT_EQ(cmd.adapters[2].RomSize(), 0x20000u);
  EXPECT_EQ(flash::CFlash::GetRomSize(pc.Ctx()), 0x20000u);
  flash::CFlash::CloseAccess(pc.Ctx());
  EXPECT_FALSE(flashcmd::SelectAdapter(cmd, 3));
  EXPECT_EQ(cmd.adapterCount, 3);
  // Every per-adapter operation turns that into 2.
  std::uint8_t status = 0;
  EXPECT_EQ(flashcmd::ReadRomStatus(cmd, 3, status), 2);
}

TEST(WalkFirmwareHeader, SizeAndPartNumberFromTheFirstTagOneRecord) {
  Bytes header(512, 0);
  header[0] = 0xAA;
  header[1] = 0x55;
  // A record of tag 2 with 3 value bytes at 7, then p = 12 + 2: tag 1, its length field, 128
  // blocks of 128 bytes (two-byte integer), 4 bytes, a text and the part number.
  imagetest::PutBytes(header, 7, {2, 3, 1, 2, 3});
  imagetest::PutBytes(header, 14, {1, 0x10, 0x81, 0x00, 0, 0, 0, 0});
  const std::size_t end = imagetest::PutTexts(header, 22, {"FW", "113-FW0001-001"});
  std::uint64_t size = 0;
  char partNumber[64] = {};
  EXPECT_TRUE(flashcmd::WalkFirmwareHeader(header.data(), header.size(), size, partNumber,
                                           sizeof partNumber));
  EXPECT_EQ(size, 0x4000u);
  EXPECT_STREQ(partNumber, "113-FW0001-001");
  // Cut inside the part number: the text ends with the bytes read.
  EXPECT_TRUE(
      flashcmd::WalkFirmwareHeader(header.data(), end - 5, size, partNumber, sizeof partNumber));
  EXPECT_STREQ(partNumber, "113-FW0001");
  // Cut before it, or records that only wrap round: no record found, and the walk ends.
  EXPECT_FALSE(
      flashcmd::WalkFirmwareHeader(header.data(), 20, size, partNumber, sizeof partNumber));
  Bytes wrap(512, 0);
  imagetest::PutBytes(wrap, 7, {3, 0x83, 0x7F});
  EXPECT_FALSE(
      flashcmd::WalkFirmwareHeader(wrap.data(), wrap.size(), size, partNumber, sizeof partNumber));
}

}  // namespace
