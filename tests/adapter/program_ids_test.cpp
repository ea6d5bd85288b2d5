// The two engines that rewrite a ROM's own identity and texts, end to end on simulated boards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "hwaccess/little_endian.h"
#include "image/chain.h"
#include "support/board_pc.h"
#include "support/image_builder.h"

namespace {

using cmdtest::BoardPc;
using cmdtest::SpiGpu;
using flashcmd::CFlashCmd;
using imagetest::Bytes;

constexpr std::size_t kOldHeaderIds = 0x200 + 0x1C;

// An older ROM whose subsystem IDs (subsystem ID high, vendor low) are in the header and in
// the word at 0x74.
Bytes OldRom(std::uint32_t ids) {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  layout.subsystemVendorId = std::uint16_t(ids);
  layout.subsystemId = std::uint16_t(ids >> 16);
  imagetest::AddOldTexts(layout, {});
  Bytes image = imagetest::BuildLegacyImage(layout);
  imagetest::Put32(image, 0x74, ids);
  imagetest::FixByteChecksum(image, image.size());
  return image;
}

Bytes KelpRom(std::uint32_t ids) {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  layout.subsystemVendorId = std::uint16_t(ids);
  layout.subsystemId = std::uint16_t(ids >> 16);
  layout.checksumOffset = 0x3F8;
  imagetest::AddKelpTexts(layout, {});
  Bytes image = imagetest::BuildLegacyImage(layout);
  imagetest::Put32(image, 0x74, ids);
  imagetest::FixByteChecksum(image, image.size());
  return image;
}

std::string Board(std::uint32_t ids, const std::string& device = "0x6810",
                  const std::string& engine = "base") {
  char keys[96];
  std::snprintf(keys, sizeof keys, R"("subsystem_vendor": "0x%04X", "subsystem_id": "0x%04X")",
                unsigned(ids & 0xFFFF), unsigned(ids >> 16));
  return "[" + SpiGpu(device, "W25X10", engine, keys) + "]";
}

void Load(BoardPc& pc, const Bytes& rom) {
  auto& chip = pc.Chip().Contents();
  std::fill(chip.begin(), chip.end(), 0xFF);
  std::copy(rom.begin(), rom.end(), chip.begin());
}

std::uint32_t ChipWord(BoardPc& pc, std::size_t at) {
  return hwaccess::GetLe32(pc.Chip().Contents().data() + at);
}

std::uint8_t ChipSum(BoardPc& pc, std::size_t n) {
  const auto& chip = pc.Chip().Contents();
  return std::uint8_t(std::accumulate(chip.begin(), chip.begin() + n, 0u));
}

// The "KELP" 32-bit checksum as a checker recomputes it: over the legacy image with its own
// slot and the byte checksum at 0.
bool Kelp32Holds(const std::vector<std::uint8_t>& bytes, std::size_t slot, std::size_t length) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.begin() + length);
  copy[0x21] = 0;
  std::fill(copy.begin() + slot, copy.begin() + slot + 4, 0);
  return ImageChecksum32(copy.data(), length) == hwaccess::GetLe32(bytes.data() + slot);
}

// The caller's loop: every step until an end result; `confirm` runs at 6.
int DriveIds(CFlashCmd& cmd, std::uint32_t& ids, bool modified) {
  cmd.state = 26;
  for (int n = 0; n < 10; ++n) {
    const int r = modified ? flashcmd::ProgramModifiedImage(cmd, 0, ids)
                           : flashcmd::ProgramSubsystemIds(cmd, 0, ids, true);
    if (r == 6) cmd.lengthsAccepted = 1;
    if (r != 5 && r != 6 && r != 8) return r;
  }
  return -1;
}

TEST(ProgramSubsystemIds, RewritesBothCopiesAndTheChecksum) {
  const std::uint32_t ids = 0x0E3A1002;
  BoardPc pc(Board(ids));
  Load(pc, OldRom(ids));
  std::uint32_t word = 0xBEEF1234;
  EXPECT_EQ(DriveIds(pc.Cmd(), word, false), 0);
  EXPECT_EQ(word, ids);  // the IDs found
  EXPECT_EQ(ChipWord(pc, 0x74), 0xBEEF1234u);
  EXPECT_EQ(ChipWord(pc, kOldHeaderIds), 0xBEEF1234u);
  EXPECT_EQ(ChipSum(pc, 0x1000), 0);
}

TEST(ProgramSubsystemIds, KelpChecksumIsRecomputed) {
  const std::uint32_t ids = 0x0E3A1002;
  BoardPc pc(Board(ids));
  Load(pc, KelpRom(ids));
  std::uint32_t word = 0xBEEF1234;
  EXPECT_EQ(DriveIds(pc.Cmd(), word, false), 0);
  EXPECT_EQ(ChipWord(pc, 0x200 + 0x18), 0xBEEF1234u);
  EXPECT_EQ(ChipSum(pc, 0x1000), 0);
  EXPECT_TRUE(Kelp32Holds(pc.Chip().Contents(), 0x3F8, 0x1000));
}

TEST(ProgramSubsystemIds, ReadOnlyLeavesTheRom) {
  const std::uint32_t ids = 0x0E3A1002;
  BoardPc pc(Board(ids));
  Load(pc, OldRom(ids));
  const Bytes before = pc.Chip().Contents();
  std::uint32_t word = 0xBEEF1234;
  pc.Cmd().state = 26;
  EXPECT_EQ(flashcmd::ProgramSubsystemIds(pc.Cmd(), 0, word, false), 0);
  EXPECT_EQ(word, ids);
  EXPECT_EQ(pc.Chip().Contents(), before);
}

TEST(ProgramSubsystemIds, IdsAreFoundOnlyWhereBothHalvesMatch) {
  // Subsystem ID 0: the word at 0x76 (bytes 0x76 to 0x79) has a zero upper half like the IDs,
  // but its lower half is not the vendor; the IDs are the word at 0x74.
  const std::uint32_t ids = 0x00001002;
  BoardPc pc(Board(ids));
  Load(pc, OldRom(ids));
  std::uint32_t word = 0x56781234;
  EXPECT_EQ(DriveIds(pc.Cmd(), word, false), 0);
  EXPECT_EQ(ChipWord(pc, 0x74), 0x56781234u);
  EXPECT_EQ(pc.Chip().Contents()[0x78], 0);
  EXPECT_EQ(pc.Chip().Contents()[0x79], 0);
}

TEST(ProgramSubsystemIds, SignedFamilyRefusesAChangeThatBreaksTheSignature) {
  const std::uint32_t ids = 0x0E3A1002;
  BoardPc pc(Board(ids, "0x69A1", "pellam2"));
  Load(pc, OldRom(ids));
  const Bytes before = pc.Chip().Contents();
  std::uint32_t word = 0xBEEF1234;
  EXPECT_EQ(DriveIds(pc.Cmd(), word, false), 34);
  EXPECT_EQ(pc.Chip().Stats().erases, 0u);
  EXPECT_EQ(pc.Chip().Contents(), before);
}

TEST(ProgramSubsystemIds, PartWithoutChipEraseIsWrittenAsTheImageEngineWrites) {
  const std::uint32_t ids = 0x0E3A1002;
  BoardPc pc(Board(ids));
  Load(pc, OldRom(ids));
  CFlashCmd& cmd = pc.Cmd();
  std::uint32_t word = 0xBEEF1234;
  cmd.state = 26;
  ASSERT_EQ(flashcmd::ProgramSubsystemIds(cmd, 0, word, true), 5);
  // What the detection sets for a part that has no whole-chip erase.
  pc.Ctx().eraseAll = 0;
  const auto programs = pc.Chip().Stats().programs;
  const int r = flashcmd::ProgramSubsystemIds(cmd, 0, word, true);
  EXPECT_NE(r, 7);
  EXPECT_GT(pc.Chip().Stats().programs, programs);
}

TEST(ProgramModifiedImage, HalfNotAskedForKeepsTheRomsValue) {
  const std::uint32_t ids = 0x0E3A1002;
  for (const bool kelp : {false, true}) {
    SCOPED_TRACE(kelp ? "KELP" : "older");
    BoardPc pc(Board(ids));
    Load(pc, kelp ? KelpRom(ids) : OldRom(ids));
    CFlashCmd& cmd = pc.Cmd();
    cmd.modifySvid = 1;
    cmd.newSvidValue = 0x1234;
    std::uint32_t word = 0;
    EXPECT_EQ(DriveIds(cmd, word, true), 0);
    EXPECT_EQ(ChipWord(pc, 0x74), 0x0E3A1234u);
    EXPECT_EQ(ChipWord(pc, 0x200 + (kelp ? 0x18 : 0x1C)), 0x0E3A1234u);
    EXPECT_EQ(ChipSum(pc, 0x1000), 0);
    if (kelp) {
      EXPECT_TRUE(Kelp32Holds(pc.Chip().Contents(), 0x3F8, 0x1000));
    }
  }
}

TEST(ProgramModifiedImage, PartNumberRoomKeepsATerminator) {
  const std::uint32_t ids = 0x0E3A1002;
  // "113-D4120100-101" and the four zero bytes after it at 0x300: a room of 20.
  struct Case {
    const char* text;
    int result;
  };
  const Case cases[] = {{"113-D4120100-9999XY", 0}, {"113-D4120100-9999XYZ", 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BoardPc pc(Board(ids));
    Load(pc, KelpRom(ids));
    const Bytes before = pc.Chip().Contents();
    CFlashCmd& cmd = pc.Cmd();
    cmd.modifyPartNumber = 1;
    std::strcpy(cmd.newPartNumber, c.text);
    std::uint32_t word = 0;
    EXPECT_EQ(DriveIds(cmd, word, true), c.result);
    EXPECT_EQ(cmd.partNumberFieldLength, 20u);
    if (c.result == 0) {
      const char* at = reinterpret_cast<const char*>(pc.Chip().Contents().data() + 0x300);
      EXPECT_STREQ(at, c.text);
      EXPECT_EQ(ChipSum(pc, 0x1000), 0);
    } else {
      EXPECT_EQ(pc.Chip().Contents(), before);
    }
  }
}

TEST(ProgramModifiedImage, OlderPartNumberLineIsRewrittenWhereItWasMeasured) {
  const std::uint32_t ids = 0x0E3A1002;
  BoardPc pc(Board(ids));
  Load(pc, OldRom(ids));
  CFlashCmd& cmd = pc.Cmd();
  cmd.modifyPartNumber = 1;
  std::strcpy(cmd.newPartNumber, "113-X4120100-777");
  std::uint32_t word = 0;
  EXPECT_EQ(DriveIds(cmd, word, true), 0);
  EXPECT_STREQ(cmd.imagePartNumber, "113-B4120100-102");  // the old one, for display
  const std::string line = "VX4120 113-B4120100-102 Board";
  EXPECT_EQ(cmd.partNumberFieldLength, line.size());
  const auto& chip = pc.Chip().Contents();
  EXPECT_EQ(std::string(chip.begin() + 0x80, chip.begin() + 0x82 + line.size() + 1),
            "\r\n113-X4120100-777" + std::string(line.size() - 16, ' ') + '\0');
  EXPECT_EQ(ChipSum(pc, 0x1000), 0);
}

TEST(ProgramModifiedImage, BootMessageOfKelpImages) {
  const std::uint32_t ids = 0x0E3A1002;
  imagetest::KelpTexts texts;
  texts.block = {"", "", "", "  Vexa Test Board 8GB", "", "", "\r\nVEXA GRAPHICS  BOOT\r\n"};
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  imagetest::AddKelpTexts(layout, texts);
  Bytes rom = imagetest::BuildLegacyImage(layout);
  imagetest::Put32(rom, 0x74, ids);
  imagetest::FixByteChecksum(rom, rom.size());
  const std::size_t at = std::string(rom.begin(), rom.end()).find("VEXA GRAPHICS");
  struct Case {
    const char* text;
    int result;
  };
  for (const Case& c : {Case{"NEW MESSAGE", 0}, Case{"A MESSAGE OF 19 CHR", 25}}) {
    SCOPED_TRACE(c.text);
    BoardPc pc(Board(ids));
    Load(pc, rom);
    CFlashCmd& cmd = pc.Cmd();
    cmd.modifyBootMessage = 1;
    std::strcpy(cmd.newBootMessage, c.text);
    std::uint32_t word = 0;
    EXPECT_EQ(DriveIds(cmd, word, true), c.result);
    EXPECT_EQ(cmd.bootMessageLength, 19u);
    EXPECT_STREQ(cmd.oldBootMessage, "VEXA GRAPHICS");
    const auto& chip = pc.Chip().Contents();
    const std::string area(chip.begin() + at, chip.begin() + at + 19);
    EXPECT_EQ(area, c.result == 0 ? "NEW MESSAGE        " : "VEXA GRAPHICS  BOOT");
  }
}

}  // namespace
