// The adapter list and the image program engine on a board of the non-display class whose ROM is
// a small I2C EEPROM behind the chip's own I2C engine, holding a chip firmware with its own
// header: built-in table, end to end on the simulated bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "sim/i2c/parts.h"
#include "support/board_pc.h"
#include "support/image_builder.h"
#include "support/program_drive.h"

namespace {

using cmdtest::BoardPc;
using cmdtest::Drive;
using flashcmd::CFlashCmd;
using imagetest::Bytes;

constexpr std::size_t kEepromBytes = 256;
constexpr std::uint64_t kTableRomSize = 0x80;  // what the type table gives the part

// A firmware whose header names 2 blocks of 128 bytes and its part number; the rest a pattern.
Bytes Firmware(std::uint8_t seed = 1) {
  Bytes fw(kEepromBytes);
  for (std::size_t i = 0; i < fw.size(); ++i) fw[i] = std::uint8_t(i * 7 + seed);
  fw[0] = 0xAA;
  fw[1] = 0x55;
  imagetest::PutBytes(fw, 7, {2, 3, 1, 2, 3});
  imagetest::PutBytes(fw, 14, {1, 0x10, 2, 0, 0, 0, 0});
  imagetest::PutTexts(fw, 21, {"FW", "113-FW0002-001"});
  return fw;
}

std::string ByteList(const Bytes& bytes) {
  std::string s = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) s += (i ? "," : "") + std::to_string(bytes[i]);
  return s + "]";
}

std::string Class6Board(const Bytes& contents, const std::string& eeprom = "") {
  return R"([{"kind": "gpu", "device_id": "0xAC05", "class": "0x038000",
             "i2c": {"engine": {}, "devices": [{"kind": "eeprom", "size": 256, "contents": )" +
         ByteList(contents) + (eeprom.empty() ? "" : ", " + eeprom) + "}]}}]";
}

struct Class6Pc {
  explicit Class6Pc(const Bytes& contents, const std::string& eeprom = "")
      : pc(Class6Board(contents, eeprom)) {}
  CFlashCmd& Cmd() { return pc.Cmd(); }
  const std::vector<std::uint8_t>& Eeprom() {
    return pc.Board().I2c()->Eeproms().at(0)->Contents();
  }
  BoardPc pc;
};

TEST(Class6Board, ScanWalksTheFirmwareHeaderOfTheRom) {
  Class6Pc b(Firmware());
  CFlashCmd& cmd = b.Cmd();
  cmd.verbose = 1;
  ASSERT_EQ(flashcmd::ScanAdapters(cmd, 20, false, true), 1);
  const flashcmd::AdapterRecord& record = cmd.adapters[0];
  EXPECT_EQ(record.romType, 8);
  EXPECT_STREQ(record.flashName, "I2C EEPROM");
  // The header's size, not the table's, and its part number; no option-ROM texts.
  EXPECT_EQ(record.RomSize(), kEepromBytes);
  EXPECT_STREQ(record.partNumber, "113-FW0002-001");
  EXPECT_EQ(record.testResult, 0);
  EXPECT_EQ(record.validBios, 0);
  EXPECT_STREQ(record.version, "");
  const std::string debug = b.pc.DebugText();
  EXPECT_NE(debug.find("  Checksum =   "), std::string::npos);
  EXPECT_EQ(debug.find("adapter test result is PASS"), std::string::npos);
  EXPECT_EQ(b.pc.Ctx().accessOpen, 0);
}

TEST(Class6Board, ScanOfARomWithoutTheHeaderKeepsTheTableSize) {
  Bytes blank(kEepromBytes, 0xFF);
  Class6Pc b(blank);
  ASSERT_EQ(flashcmd::ScanAdapters(b.Cmd(), 1, false, true), 1);
  const flashcmd::AdapterRecord& record = b.Cmd().adapters[0];
  EXPECT_EQ(record.RomSize(), kTableRomSize);
  EXPECT_STREQ(record.partNumber, "");
  EXPECT_EQ(record.testResult, 27);
}

TEST(Class6Board, ProgramImage) {
  const Bytes before = Firmware(1);
  struct Case {
    const char* name;
    Bytes image;
    std::string eeprom;
    int state;
    std::string printed;
  };
  const Bytes next = Firmware(2);
  Bytes shorter(next.begin(), next.begin() + 100);
  const Case cases[] = {
      {"the table's 128 bytes", Bytes(next.begin(), next.begin() + kTableRomSize), "", 0, ""},
      {"a shorter image, padded", shorter, "", 0, ""},
      {"the ROM as it is", Bytes(before.begin(), before.begin() + kTableRomSize), "", 4, ""},
      {"larger than the ROM", Bytes(next.begin(), next.begin() + kTableRomSize + 1), "", 7,
       "Can not flash a 0x81 length image into a 0x80 length rom!"},
      {"write-protected EEPROM", Bytes(next.begin(), next.begin() + kTableRomSize),
       R"("write_protect": true)", 26, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Class6Pc b(before, c.eeprom);
    CFlashCmd& cmd = b.Cmd();
    cmd.force = 0;
    Bytes image = c.image;
    EXPECT_EQ(Drive(cmd, image), c.state);
    // The firmware needs no option-ROM checks; the compare stays within the ROM the engine
    // read and leaves its size as it is.
    EXPECT_EQ(cmd.imageValid, 1);
    EXPECT_EQ(cmd.workLength, kTableRomSize);
    EXPECT_EQ(cmd.adapters[0].RomSize(), kTableRomSize);
    Bytes expected = before;
    if (c.state == 0) {
      std::fill(expected.begin(), expected.begin() + kTableRomSize, 0xFF);
      std::copy(image.begin(), image.end(), expected.begin());
      EXPECT_EQ(cmd.verifyPosition, kTableRomSize);
    }
    EXPECT_EQ(b.Eeprom(), expected);
    if (c.state == 26) {
      // The write itself counts the bytes that read back, up to the first that differs.
      EXPECT_EQ(cmd.progress, 2u);
    }
    if (!c.printed.empty()) {
      EXPECT_NE(b.pc.Printed().find(c.printed), std::string::npos) << b.pc.Printed();
    }
    EXPECT_EQ(b.pc.Ctx().accessOpen, 0);
  }
}

}  // namespace
