// The image program engine driven as its callers drive it, end to end on simulated boards: the
// final state, what the chip holds afterwards and the lines printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "flash/backends/backends.h"
#include "flash/backends/rom_sw.h"
#include "hwaccess/little_endian.h"
#include "image/chain.h"
#include "support/board_pc.h"
#include "support/image_builder.h"
#include "support/program_drive.h"

namespace {

using cmdtest::BoardPc;
using cmdtest::Drive;
using cmdtest::DriveToWrite;
using cmdtest::SpiGpu;
using flashcmd::CFlashCmd;
using imagetest::Bytes;

constexpr char kOlderLine[] = "older ASIC, vbios is not signed.\n";
constexpr char kPassLine[] = "The result of RSA signature verify is PASS.\n";

imagetest::LegacyImage OldLayout(const imagetest::OldTexts& texts = {}) {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  layout.memSettingOffset = 0x400;
  imagetest::AddOldTexts(layout, texts);
  return layout;
}

Bytes OldImage(const imagetest::OldTexts& texts = {}) {
  return imagetest::BuildLegacyImage(OldLayout(texts));
}

Bytes KelpImage(const imagetest::KelpTexts& texts = {}) {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  layout.checksumOffset = 0x3F8;
  imagetest::AddKelpTexts(layout, texts);
  return imagetest::BuildLegacyImage(layout);
}

// The image with one 16-bit word changed and the byte sum made right again.
Bytes WithWord(Bytes image, std::size_t at, std::uint16_t value) {
  imagetest::Put16(image, at, value);
  imagetest::FixByteChecksum(image, image.size());
  return image;
}

Bytes SignedImage() {
  const char* dir = std::getenv("ROMFORGE_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : ".") + "/signature/signed_image.bin", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Padded(const Bytes& image, std::size_t size) {
  Bytes out(size, 0xFF);
  std::copy(image.begin(), image.begin() + std::min(image.size(), size), out.begin());
  return out;
}

bool Locked(BoardPc& pc) {
  return (pc.Chip().Status() & pc.Chip().Part().bpMask) == pc.Chip().Part().bpMask;
}

const std::string kOldBoard = SpiGpu("0x6810", "W25X10", "base");
const std::string kSignedBoard = SpiGpu("0x69A1", "W25X10", "pellam2");

struct Scenario {
  const char* name;
  std::string board;
  Bytes rom, image;
  std::function<void(CFlashCmd&)> options;
  int state;
  bool programmed;  // the chip holds the padded image; else it holds the ROM as it was
  std::vector<std::string> printed;
};

TEST(ProgramImage, Scenarios) {
  const Bytes oldRom = OldImage();
  const Bytes kelpRom = KelpImage();
  const auto checked = [](CFlashCmd& cmd) { cmd.force = 0; };
  imagetest::OldTexts otherVersion;
  otherVersion.version = "VER010.060.000.001";
  imagetest::OldTexts otherPn = otherVersion;
  otherPn.line = "VX4120 113-C4120100-102 Board";
  imagetest::OldTexts latePn = otherVersion;
  latePn.line = "VX4120 113-B4120100-199 Board";
  imagetest::KelpTexts kelpVersion;
  kelpVersion.block[6] = "VER022.001.000.039.000001";
  Bytes badSum = OldImage(otherVersion);
  badSum[0x30] ^= 1;
  Bytes flipped = SignedImage();
  flipped[0x800] ^= 0x10;

  const Scenario scenarios[] = {
      {"older image onto an older ROM",
       kOldBoard,
       oldRom,
       OldImage(otherVersion),
       checked,
       0,
       true,
       {kOlderLine}},
      {"KELP image onto a KELP ROM",
       kOldBoard,
       kelpRom,
       KelpImage(kelpVersion),
       checked,
       0,
       true,
       {kOlderLine}},
      {"KELP image onto an older ROM, forced",
       kOldBoard,
       oldRom,
       KelpImage(),
       nullptr,
       0,
       true,
       {}},
      {"identical image", kOldBoard, oldRom, oldRom, checked, 4, false, {}},
      {"identical image, forced", kOldBoard, oldRom, oldRom, nullptr, 0, true, {kOlderLine}},
      {"bad checksum", kOldBoard, oldRom, badSum, checked, 24, false, {}},
      {"memory setting differs",
       kOldBoard,
       oldRom,
       WithWord(OldImage(otherVersion), 0x400, 7),
       checked,
       18,
       false,
       {}},
      {"subsystem ID differs",
       kOldBoard,
       oldRom,
       WithWord(OldImage(otherVersion), 0x200 + 0x1E, 0x1234),
       checked,
       20,
       false,
       {}},
      {"subsystem ID differs, KELP",
       kOldBoard,
       kelpRom,
       WithWord(KelpImage(kelpVersion), 0x200 + 0x1A, 0x1234),
       checked,
       20,
       false,
       {}},
      {"part number differs in the first 10 characters",
       kOldBoard,
       oldRom,
       OldImage(otherPn),
       checked,
       22,
       false,
       {}},
      {"part number differs after 10 characters",
       kOldBoard,
       oldRom,
       OldImage(latePn),
       checked,
       0,
       true,
       {}},
      // The checks run and print first; the erase step refuses the image with both sizes.
      {"image larger than the ROM",
       kOldBoard,
       oldRom,
       Padded(oldRom, 0x30000),
       nullptr,
       7,
       false,
       {kOlderLine, "Can not flash a 0x30000 length image into a 0x20000 length rom!"}},
      // Equal over the whole ROM, yet never "already programmed".
      {"image larger than the ROM, identical start",
       kOldBoard,
       Padded(oldRom, 0x20000),
       Padded(oldRom, 0x20001),
       checked,
       7,
       false,
       {kOlderLine, "Can not flash a 0x20001 length image into a 0x20000 length rom!"}},
      {"signed image", kSignedBoard, oldRom, SignedImage(), nullptr, 0, true, {kPassLine}},
      {"signed image with a flipped byte", kSignedBoard, oldRom, flipped, nullptr, 34, false, {}},
      {"older image on a signed family",
       kSignedBoard,
       oldRom,
       OldImage(otherVersion),
       nullptr,
       34,
       false,
       {}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    BoardPc pc("[" + s.board + "]");
    CFlashCmd& cmd = pc.Cmd();
    auto& chip = pc.Chip().Contents();
    const Bytes rom = Padded(s.rom, chip.size());
    std::copy(rom.begin(), rom.end(), chip.begin());
    if (s.options) s.options(cmd);
    Bytes image = s.image;
    EXPECT_EQ(Drive(cmd, image), s.state);
    EXPECT_EQ(cmd.state, s.state);
    if (s.programmed)
      EXPECT_EQ(chip, Padded(image, chip.size()));
    else
      EXPECT_EQ(chip, rom);
    for (const std::string& line : s.printed)
      EXPECT_NE(pc.Printed().find(line), std::string::npos) << pc.Printed();
    // Every end after the unlock leaves the ROM locked.
    EXPECT_TRUE(Locked(pc));
  }
}

TEST(ProgramImage, StuckBitFailsWithItsAddressAndLocksAgain) {
  BoardPc pc("[" +
             SpiGpu("0x6810", "W25X10", "base", "",
                    R"("faults": {"stuck_bits": [{"address": "0x1234", "mask": 1, "value": 1}]})") +
             "]");
  Bytes image = Padded(OldImage(), 0x2000);
  image[0x1234] = 0x00;
  for (const bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "verified" : "-noverify");
    pc.Ctx().verifyAfterWrite = verify;
    EXPECT_EQ(Drive(pc.Cmd(), image), verify ? 26 : 0);
    if (verify) {
      // The back-end's own page check stops at the stuck byte.
      EXPECT_EQ(pc.Cmd().progress, 0x1234u - 0x1234u % 256 + 0x34u);
    } else {
      // Nothing was compared, so no verified figure.
      EXPECT_EQ(pc.Cmd().verifyPosition, 0u);
    }
    EXPECT_TRUE(Locked(pc));
  }
}

TEST(ProgramImage, NoVerifyWithAShortWriteFails) {
  BoardPc pc("[" + kOldBoard + "]");
  pc.Ctx().verifyAfterWrite = 0;
  Bytes image = OldImage();
  ASSERT_EQ(DriveToWrite(pc.Cmd(), image), 8);
  // The chip stops finishing its programs after the erase: the write comes back short.
  pc.Chip().Faults().neverReady = true;
  EXPECT_EQ(flashcmd::ProgramImage(pc.Cmd(), 0, image.data(), image.size()), 26);
  EXPECT_LT(pc.Cmd().progress, pc.Cmd().workLength);
  EXPECT_EQ(pc.Cmd().verifyPosition, 0u);
}

TEST(ProgramImage, RetriesKeepTheAccessOpenUntilTheLast) {
  BoardPc pc("[" +
             SpiGpu("0x6810", "W25X10", "base", "",
                    R"("faults": {"stuck_bits": [{"address": "0x10", "mask": 1, "value": 1}]})") +
             "]");
  Bytes image = OldImage();
  image[0x10] = 0x00;
  CFlashCmd& cmd = pc.Cmd();
  cmd.retries = 1;
  EXPECT_EQ(Drive(cmd, image), 26);
  EXPECT_FALSE(Locked(pc));
  EXPECT_EQ(pc.Ctx().accessOpen, 1);
  // The caller's retry: from the erase, on the access kept open.
  cmd.retries = 0;
  cmd.state = 5;
  int r = flashcmd::ProgramImage(cmd, 0, image.data(), image.size());
  if (r == 8) r = flashcmd::ProgramImage(cmd, 0, image.data(), image.size());
  EXPECT_EQ(r, 26);
  EXPECT_TRUE(Locked(pc));
  EXPECT_EQ(pc.Ctx().accessOpen, 0);
}

TEST(ProgramImage, PartLargerThanTheBuffersIsRefusedBeforeAnyErase) {
  BoardPc pc("[" + SpiGpu("0x6810", "W25Q32BV/FV", "base") + "]");
  pc.Chip().SetStatus(0x1C);
  Bytes image = OldImage();
  EXPECT_EQ(Drive(pc.Cmd(), image), 10);
  EXPECT_EQ(pc.Chip().Stats().erases, 0u);
  EXPECT_EQ(pc.Chip().Stats().statusWrites, 0u);
  EXPECT_NE(pc.DebugText().find("rom size 0x400000 > buffer size 0x100000"), std::string::npos);
  // The context keeps the part's size for the commands that read it.
  ASSERT_TRUE(flashcmd::SelectAdapter(pc.Cmd(), 0));
  EXPECT_EQ(flash::CFlash::GetRomSize(pc.Ctx()), 0x400000u);
}

TEST(ProgramImage, EfiOnlyImageCountsAsValid) {
  BoardPc pc("[" + kOldBoard + "]");
  imagetest::EfiImage efi;
  efi.payload = Bytes(0x200, 0x5A);
  Bytes image = imagetest::BuildEfiImage(efi);
  pc.Cmd().force = 0;
  EXPECT_EQ(Drive(pc.Cmd(), image), 0);
  EXPECT_EQ(pc.Cmd().imageValid, 1);
  EXPECT_EQ(pc.Cmd().settingsPreserved, 0);
  EXPECT_EQ(pc.Chip().Contents(), Padded(image, 0x20000));
}

// A ROM that reaches the retained block keeps it; on one that does not, the sequence ends before
// erasing and says so, rather than program the image without it.
TEST(ProgramImage, RetainedBlockKeptOrRefusedBeforeErasing) {
  for (const char* part : {"GD25Q512TCP", "W25X10", "W25X20"}) {
    SCOPED_TRACE(part);
    BoardPc pc("[" + SpiGpu("0x6810", part, "base") + "]");
    auto& chip = pc.Chip().Contents();
    for (std::size_t i = 0; i < chip.size(); ++i) chip[i] = std::uint8_t(i * 7);
    const Bytes before(chip.begin(), chip.end());
    pc.Ctx().retainOffset = 1;
    Bytes image = OldImage();
    const int result = Drive(pc.Cmd(), image);
    if (chip.size() < 0x20000) {
      EXPECT_EQ(result, 10);
      EXPECT_EQ(pc.Chip().Stats().erases, 0u);
      EXPECT_EQ(chip, before);
      EXPECT_NE(
          pc.Printed().find("Can not retain 0x100 bytes at 0x1ff00 in a 0x10000 length rom!\n"),
          std::string::npos)
          << pc.Printed();
      EXPECT_TRUE(Locked(pc));
      continue;
    }
    EXPECT_EQ(result, 0);
    Bytes expected = Padded(image, chip.size());
    std::copy(before.begin() + 0x1FF00, before.begin() + 0x20000, expected.begin() + 0x1FF00);
    EXPECT_EQ(chip, expected);
  }
}

// The size the ROM was read with at the start holds to the end: an access that finds another
// size before the erase (here set by hand) ends the sequence with nothing erased.
TEST(ProgramImage, AnotherRomSizeBeforeTheEraseEndsTheSequence) {
  BoardPc pc("[" + kOldBoard + "]");
  const Bytes before = pc.Chip().Contents();
  pc.Ctx().retainOffset = 1;
  CFlashCmd& cmd = pc.Cmd();
  Bytes image = OldImage();
  cmd.state = 26;
  int r = 0;
  do {
    r = flashcmd::ProgramImage(cmd, 0, image.data(), image.size());
  } while (r != 5 && cmdtest::Continues(r));
  ASSERT_EQ(r, 5);
  flash::CFlash::SetRomSize(pc.Ctx(), 0x10000);
  EXPECT_EQ(flashcmd::ProgramImage(cmd, 0, image.data(), image.size()), 10);
  EXPECT_EQ(pc.Chip().Stats().erases, 0u);
  EXPECT_EQ(pc.Chip().Contents(), before);
  EXPECT_TRUE(Locked(pc));
}

// The ROM's retained block is read once, before the first erase, and written with the image in
// one write: an image that has other bytes there still verifies, and a retry writes the block
// read at the start, not what a failed try left in the ROM.
TEST(ProgramImage, RetainedBlockIsReadOnceAndWrittenWithTheImage) {
  for (const bool failFirst : {false, true}) {
    SCOPED_TRACE(failFirst ? "first try fails" : "one try");
    const std::string faults =
        failFirst ? R"("faults": {"stuck_bits": [{"address": "0x10", "mask": 1, "value": 1}]})"
                  : "";
    BoardPc pc("[" + SpiGpu("0x6810", "W25X10", "base", "", faults) + "]");
    auto& chip = pc.Chip().Contents();
    std::fill(chip.begin() + 0x1FF00, chip.end(), 0xA5);
    CFlashCmd& cmd = pc.Cmd();
    pc.Ctx().retainOffset = 1;
    cmd.retries = 1;
    Bytes image = Padded(OldImage(), 0x20000);
    std::fill(image.begin() + 0x1FF00, image.end(), 0x5A);
    image[0x10] = 0x00;
    int r = Drive(cmd, image);
    if (failFirst) {
      ASSERT_EQ(r, 26);
      // What the failed try left there is not what the retry writes.
      std::fill(chip.begin() + 0x1FF00, chip.end(), 0x00);
      pc.Chip().Faults().stuckBits.clear();
      cmd.retries = 0;
      cmd.state = 5;
      r = flashcmd::ProgramImage(cmd, 0, image.data(), image.size());
      if (r == 8) r = flashcmd::ProgramImage(cmd, 0, image.data(), image.size());
    }
    EXPECT_EQ(r, 0);
    Bytes expected = image;
    std::fill(expected.begin() + 0x1FF00, expected.end(), 0xA5);
    EXPECT_EQ(chip, expected);
    EXPECT_EQ(cmd.verifyPosition, 0x20000u);
    EXPECT_TRUE(Locked(pc));
  }
}

TEST(ProgramImage, StrapBitsOnA66xxBoardWithTheChecksumsFixed) {
  for (const bool kelp : {false, true}) {
    SCOPED_TRACE(kelp ? "KELP" : "older");
    BoardPc pc("[" +
               SpiGpu("0x6610", "W25X10", "base",
                      R"("index_pairs": [{"index": "0x100", "data": "0x104",
                                          "registers": {"0x20C": "0x400"}}])") +
               "]");
    Bytes image = kelp ? KelpImage() : OldImage();
    image[0xAD] = 0xF1;
    imagetest::FixByteChecksum(image, image.size());
    EXPECT_EQ(Drive(pc.Cmd(), image), 0);
    const auto& chip = pc.Chip().Contents();
    EXPECT_EQ(chip[0xAD], 0xF2);
    EXPECT_EQ(std::uint8_t(std::accumulate(chip.begin(), chip.begin() + 0x1000, 0u)), 0);
    if (kelp) {
      Bytes copy(chip.begin(), chip.begin() + 0x1000);
      copy[0x21] = 0;
      std::fill(copy.begin() + 0x3F8, copy.begin() + 0x3FC, 0);
      EXPECT_EQ(ImageChecksum32(copy.data(), copy.size()), hwaccess::GetLe32(&chip[0x3F8]));
    }
  }
}

TEST(ProgramImage, BoardThatRejectsTheImage) {
  // A board of a family with the allowed-SKU check: an image built for another device is
  // refused before anything is erased.
  BoardPc pc("[" + SpiGpu("0x7360", "W25X10", "pellam3", R"("revision": "0xC1")") + "]");
  Bytes image = OldImage();
  imagetest::Put32(image, 0xAC, 0x12340000);
  imagetest::FixByteChecksum(image, image.size());
  const Bytes before = pc.Chip().Contents();
  EXPECT_EQ(Drive(pc.Cmd(), image), 35);
  EXPECT_EQ(pc.Chip().Stats().erases, 0u);
  EXPECT_EQ(pc.Chip().Contents(), before);
  EXPECT_NE(pc.DebugText().find("Device not found in the list of allowed SKU's"),
            std::string::npos);
}

// One board family with a preserve table: bits 0-1 of 0x7A and 4-7 of 0x7B are the board's
// own and stay across programming.
constexpr char kPreservingTable[] =
    "type_table d\n"
    "type_table_entry2 0 0 \"Quarn SPI\" type_quarnspi 10000 1 1 1\n"
    "preserve_table 1\n"
    "preserve_byte 7a 3\n"
    "preserve_byte 7b f0\n"
    "asic \"Ardent 6600\" class_5 d 0 0 0 1\n"
    "det_pcicmp 2 ffff 6600 663f det_pass\n"
    "spi_cmd_table 1\n"
    "spi_cmd_code 9f c7 d8 6 4 5 1 0 3 2\n"
    "spi_cmd_addr 0 0 0 0 0 0 0 0 3 3\n"
    "spi_cmd_dummy 0 0 0 0 0 0 0 0 0 0\n"
    "spi_cmd_status 1 1 2 2\n"
    "spi_cmd_wp c 4 c c 80 80 8c 0\n"
    "spi_type W25X10 20000 100 10000 1 ef 30 11\n";

TEST(ProgramImage, PreservedBitsAndStrapBitsWithTheChecksumFixed) {
  BoardPc pc("[" +
                 SpiGpu("0x6610", "W25X10", "base",
                        R"("index_pairs": [{"index": "0x100", "data": "0x104",
                                            "registers": {"0x20C": "0x200"}}])") +
                 "]",
             kPreservingTable);
  Bytes rom = OldImage();
  rom[0x7A] = 0x02;
  rom[0x7B] = 0xA0;
  imagetest::FixByteChecksum(rom, rom.size());
  auto& chip = pc.Chip().Contents();
  std::copy(rom.begin(), rom.end(), chip.begin());
  imagetest::OldTexts texts;
  texts.version = "VER010.060.000.001";
  Bytes image = OldImage(texts);
  image[0x7A] = 0xFD;
  image[0x7B] = 0x0F;
  image[0xAD] = 0x00;
  imagetest::FixByteChecksum(image, image.size());
  pc.Cmd().force = 0;
  EXPECT_EQ(Drive(pc.Cmd(), image), 0) << pc.DebugText();
  EXPECT_EQ(pc.Cmd().settingsPreserved, 1);
  EXPECT_EQ(chip[0x7A], 0xFE);
  EXPECT_EQ(chip[0x7B], 0xAF);
  EXPECT_EQ(chip[0xAD], 0x01);
  EXPECT_EQ(std::uint8_t(std::accumulate(chip.begin(), chip.begin() + 0x1000, 0u)), 0);
  // "-newbios" leaves the image's bytes as they are.
  pc.Cmd().newBios = 1;
  pc.Cmd().force = 1;
  Bytes fresh = OldImage(texts);
  fresh[0x7A] = 0xFD;
  imagetest::FixByteChecksum(fresh, fresh.size());
  EXPECT_EQ(Drive(pc.Cmd(), fresh), 0);
  EXPECT_EQ(chip[0x7A], 0xFD);
}

// A back-end that reports every plain read as complete without moving a byte: the one
// condition a simulated chip cannot produce.
class ReportsWithoutReading : public flash::CRomSwSpi {
 public:
  using CRomSwSpi::CRomSwSpi;
  std::uint64_t Read(std::uint64_t address, std::uint64_t length, std::uint8_t* buffer,
                     bool compare) override {
    if (compare) return CRomSwSpi::Read(address, length, buffer, compare);
    ++emptyReads;
    return length;
  }
  int emptyReads = 0;
};

TEST(ProgramImage, ReadBackThatMovesNothingIsNoVerification) {
  BoardPc pc("[" + kOldBoard + "]");
  Bytes image = OldImage();
  ASSERT_EQ(DriveToWrite(pc.Cmd(), image), 8);
  auto liar = std::make_unique<ReportsWithoutReading>(pc.Cmd().flash);
  const ReportsWithoutReading& seen = *liar;
  cmdtest::ScopedBaseEngine swap(std::move(liar));
  EXPECT_EQ(flashcmd::ProgramImage(pc.Cmd(), 0, image.data(), image.size()), 26);
  // Everything was written; only the read-back told nothing.
  EXPECT_EQ(pc.Cmd().progress, pc.Cmd().workLength);
  EXPECT_EQ(pc.Chip().Contents(), Padded(image, pc.Chip().Contents().size()));
  EXPECT_GT(seen.emptyReads, 0);
  EXPECT_EQ(pc.Cmd().verifyPosition, 0u);
}

}  // namespace
