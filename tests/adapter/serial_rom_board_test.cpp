// The image program engine on the bridge chip's serial EEPROM (built-in table): the strap names
// the part, and "-sst", "-st" and "-atmel" override the command set when the board carries
// another part than its strap says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "adapter/flash_cmd.h"
#include "sim/seprom/controller.h"
#include "support/board_pc.h"
#include "support/image_builder.h"
#include "support/program_drive.h"

namespace {

using cmdtest::BoardPc;
using cmdtest::Drive;
using cmdtest::DriveToWrite;
using flashcmd::CFlashCmd;
using imagetest::Bytes;

// Strap 1 says AT25F1024, strap 3 M25P10 (both 128 KiB), strap 2 M25P05 (64 KiB).
std::string BridgeBoard(int strap, const std::string& part, const std::string& chip = "") {
  return R"([{"kind": "gpu", "device_id": "0x7A7A", "index_pairs": [{"index": "0xA0",
      "data": "0xA4", "straps": {"0x0": "0x10", "0xC0": ")" +
         std::to_string(strap << 11) +
         R"("}}], "seprom": {"wiring": "bridge", "chip": {"part": ")" + part + "\"" +
         (chip.empty() ? "" : ", " + chip) + "}}}]";
}

Bytes Image() {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x7A7A;
  imagetest::AddOldTexts(layout, {});
  Bytes image = imagetest::BuildLegacyImage(layout);
  for (std::size_t i = 0x400; i < image.size(); ++i) image[i] = std::uint8_t(i * 13 + (i >> 9));
  imagetest::FixByteChecksum(image, image.size());
  return image;
}

Bytes Padded(const Bytes& image, std::size_t size) {
  Bytes out(size, 0xFF);
  std::copy(image.begin(), image.end(), out.begin());
  return out;
}

TEST(SerialRomBoard, ProgramAndVerifyWithTheRomTypeOverride) {
  struct Case {
    const char* name;
    int strap;
    const char* part;
    char flag;  // 0, 't' "-st", 'a' "-atmel"
    std::string chip;
    int state;
    bool programmed;
  };
  const Case cases[] = {
      {"the strapped part", 3, "M25P10", 0, "", 0, true},
      {"the strapped part, a stuck bit", 3, "M25P10", 0,
       R"("faults": {"stuck_bits": [{"address": "0x834", "mask": 2, "value": 1}]})", 26, false},
      {"ST part on an Atmel strap", 1, "M25P10", 0, "", 7, false},
      {"ST part on an Atmel strap, -st", 1, "M25P10", 't', "", 0, true},
      {"Atmel part on an ST strap, -atmel", 3, "AT25F1024", 'a', "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardPc pc(BridgeBoard(c.strap, c.part, c.chip));
    CFlashCmd& cmd = pc.Cmd();
    auto& chip = pc.Board().SpiChip()->Contents();
    std::fill(chip.begin(), chip.end(), 0x00);
    const Bytes before(chip.begin(), chip.end());
    cmd.forceSt = c.flag == 't';
    cmd.forceAtmel = c.flag == 'a';
    Bytes image = Image();
    EXPECT_EQ(Drive(cmd, image), c.state);
    if (c.programmed) {
      EXPECT_EQ(chip, Padded(image, chip.size()));
      EXPECT_EQ(cmd.verifyPosition, chip.size());
    } else if (c.state == 26) {
      // The back-end's own check stops the write at the stuck byte.
      EXPECT_EQ(cmd.progress, 0x834u);
    } else {
      EXPECT_EQ(chip, before);
    }
    EXPECT_EQ(pc.Ctx().accessOpen, 0);
  }
}

TEST(SerialRomBoard, SstPartOnAnStStrapWithAllThreeFlags) {
  BoardPc pc(BridgeBoard(3, "SST25VF010"));
  CFlashCmd& cmd = pc.Cmd();
  auto& chip = pc.Board().SpiChip()->Contents();
  std::fill(chip.begin(), chip.end(), 0x00);
  cmd.forceSst = cmd.forceSt = cmd.forceAtmel = 1;
  Bytes image = Image();
  ASSERT_EQ(DriveToWrite(cmd, image), 8);
  EXPECT_EQ(pc.Ctx().romType, flash::TYPE_TOLM_SST);
  EXPECT_EQ(pc.Ctx().sectorSize, 0u);
  EXPECT_EQ(chip, Bytes(chip.size(), 0xFF));
  // The part takes its bytes one by one, some thirty bus accesses each: the write step gets
  // the image's first bytes only.
  cmd.workLength = 0x400;
  EXPECT_EQ(flashcmd::ProgramImage(cmd, 0, image.data(), image.size()), 0);
  EXPECT_EQ(cmd.verifyPosition, 0x400u);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x400, chip.begin()));
  EXPECT_EQ(chip[0x400], 0xFF);
}

TEST(SerialRomBoard, OverrideTouchesOnlySerialTypes) {
  BoardPc pc(BridgeBoard(3, "M25P10"));
  flash::CFlash& ctx = pc.Ctx();
  CFlashCmd& cmd = pc.Cmd();
  cmd.forceSt = 1;
  const struct {
    std::uint32_t type;
    std::uint32_t after;
    std::uint64_t sector;
  } cases[] = {
      {flash::TYPE_TOLM_SST, flash::TYPE_TOLM_STM25P, 128},
      {flash::TYPE_TOLM_ISSI, flash::TYPE_TOLM_ISSI, 7},
      {flash::TYPE_PARALLEL, flash::TYPE_PARALLEL, 7},
      {flash::TYPE_QUARNSPI, flash::TYPE_QUARNSPI, 7},
  };
  for (const auto& c : cases) {
    ctx.romType = c.type;
    ctx.sectorSize = 7;
    flashcmd::OverrideSerialRomType(cmd);
    EXPECT_EQ(ctx.romType, c.after);
    EXPECT_EQ(ctx.sectorSize, c.sector);
  }
}

}  // namespace
