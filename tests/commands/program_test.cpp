// The program commands end to end on simulated boards: the lines printed, the result, what the
// chip holds and whether its protection is back on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "adapter/program_engine.h"
#include "commands/context.h"
#include "commands/table.h"
#include "hwaccess/little_endian.h"
#include "sim/machine.h"
#include "support/board_pc.h"
#include "support/command_run.h"
#include "support/image_builder.h"

namespace {

namespace fs = std::filesystem;
using cmdtest::BoardPc;
using cmdtest::CommandRun;
using cmdtest::SpiGpu;
using flashcmd::CFlashCmd;
using flashcmd::CommandContext;
using imagetest::Bytes;

constexpr char kRestart[] = "\nRestart System To Complete VBIOS Update.\n";

Bytes OldImage(const std::string& line = "VX4120 113-B4120100-102 Board",
               const std::string& version = "VER010.050.000.001") {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  layout.memSettingOffset = 0x400;
  imagetest::OldTexts texts;
  texts.line = line;
  texts.version = version;
  imagetest::AddOldTexts(layout, texts);
  return imagetest::BuildLegacyImage(layout);
}

using cmdtest::Padded;

const std::string kBoard = "[" + SpiGpu("0x6810", "W25X10", "base") + "]";

TEST(CmdProgram, HealthyBoardGetsTheImageAndTheRestartLine) {
  CommandRun run(kBoard);
  run.Load(OldImage());
  run.Pc().Chip().SetStatus(0x1C);
  const Bytes image = OldImage("VX4120 113-B4120100-102 Board", "VER010.060.000.001");
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("new.rom", image)}), 0);
  EXPECT_EQ(run.Text(),
            "Old mem setting: 0000\n"
            "New mem setting: 0000\n"
            "Old SSID: 0E3A\n"
            "New SSID: 0E3A\n"
            "Old P/N: 113-B4120100-102\n"
            "New P/N: 113-B4120100-102\n"
            "older ASIC, vbios is not signed.\n"
            "Old DeviceID: 6810\n"
            "New DeviceID: 6810\n"
            "Old Product Name: VX4120 113-B4120100-102 Board\n"
            "New Product Name: VX4120 113-B4120100-102 Board\n"
            "Old BIOS Version: 010.050.000.001\n"
            "New BIOS Version: 010.060.000.001\n"
            "Flash type: W25X10\n"
            "20000/20000h bytes programmed\n"
            "20000/20000h bytes verified\n"
            "\nRestart System To Complete VBIOS Update.\n");
  EXPECT_EQ(run.Pc().Chip().Contents(), Padded(image, 0x20000));
  EXPECT_TRUE(run.Locked());
}

const std::string kStuckBoard =
    SpiGpu("0x6810", "W25X10", "base", "",
           R"("faults": {"stuck_bits": [{"address": "0x1234", "mask": 1, "value": 1}]})");

Bytes StuckImage() {
  Bytes image = Padded(OldImage("VX4120 113-B4120100-102 Board", "VER010.060.000.001"), 0x2000);
  image[0x1234] = 0x00;
  return image;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CmdProgram, StuckBitFailsWithoutTheRestartLineAndLocksAgain) {
  for (const int retries : {0, 2}) {
    SCOPED_TRACE(retries);
    CommandRun run("[" + kStuckBoard + "]");
    run.Load(OldImage());
    run.Cmd().retries = std::uint16_t(retries);
    const int result = run.Call(flashcmd::CmdProgram, {"0", run.File("new.rom", StuckImage())});
    EXPECT_EQ(result, 26);
    // The dispatcher writes the row's error ID for it and exits with 1.
    EXPECT_EQ(flashcmd::MapExitCode(result), 1);
    const std::string text = run.Text();
    EXPECT_TRUE(Has(text, "bytes programmed\n")) << text;
    EXPECT_FALSE(Has(text, "verified")) << text;
    EXPECT_FALSE(Has(text, "Restart System")) << text;
    EXPECT_EQ(Has(text,
                  "Auto retry after failure (1 retries remaining)...\n"
                  "\nWrite fail\n"
                  "Auto retry after failure (0 retries remaining)...\n"),
              retries == 2)
        << text;
    EXPECT_TRUE(run.Locked());
    EXPECT_EQ(run.Pc().Ctx().accessOpen, 0);
  }
}

TEST(CmdProgram, SuppressedFailureKeepsOnlyTheCounts) {
  CommandRun run("[" + kStuckBoard + "]");
  run.Cmd().suppress = 1;
  run.Cmd().retries = 1;
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("new.rom", StuckImage())}), 26);
  const std::string text = run.Text();
  EXPECT_FALSE(Has(text, "Write fail")) << text;
  EXPECT_FALSE(Has(text, "Auto retry")) << text;
  EXPECT_TRUE(Has(text, "bytes programmed\n")) << text;
}

TEST(CmdProgram, SameImageAgainIsAlreadyProgrammed) {
  CommandRun run(kBoard);
  const Bytes image = OldImage();
  run.Load(image);
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("same.rom", image)}), 4);
  EXPECT_EQ(run.Text(), "Flash already programmed\n");
  EXPECT_TRUE(run.Locked());
  // "-fa" programs it all the same.
  run.ClearText();
  run.Cmd().checkAlreadyProgrammed = 0;
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("same.rom", image)}), 0);
  EXPECT_TRUE(Has(run.Text(), kRestart));
}

TEST(CmdProgram, NoVerifiedFigureWithoutAComparison) {
  CommandRun run(kBoard);
  run.Pc().Ctx().verifyAfterWrite = 0;
  const Bytes image = OldImage("VX4120 113-B4120100-102 Board", "VER010.060.000.001");
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("new.rom", image)}), 0);
  EXPECT_TRUE(Has(run.Text(), "20000/20000h bytes programmed\n"));
  EXPECT_FALSE(Has(run.Text(), "verified"));
  EXPECT_FALSE(Has(run.Text(), "Restart System"));
  EXPECT_EQ(run.Pc().Chip().Contents(), Padded(image, 0x20000));
}

TEST(CmdProgram, RefusalsEndAndLockAgain) {
  struct Case {
    const char* name;
    Bytes image;
    int result;
    const char* last;
  } cases[] = {
      {"P/N of another board", OldImage("VX4120 113-C4120100-102 Board"), 22,
       "Old P/N: 113-B4120100-102\nNew P/N: 113-C4120100-102\nP/N mismatched\n"},
      {"bad checksum",
       [] {
         Bytes b = OldImage("VX4120 113-B4120100-102 Board", "VER010.060.000.001");
         b[0x30] ^= 1;
         return b;
       }(),
       24, "Invalid PC BIOS image\n"},
      // Equal to the ROM over its size, yet checked, compared and refused by its size, once.
      {"larger than the ROM", Padded(OldImage(), 0x30000), 7,
       "New SSID: 0E3A\n"
       "Old P/N: 113-B4120100-102\n"
       "New P/N: 113-B4120100-102\n"
       "older ASIC, vbios is not signed.\n"
       "Old DeviceID: 6810\n"
       "New DeviceID: 6810\n"
       "Old Product Name: VX4120 113-B4120100-102 Board\n"
       "New Product Name: VX4120 113-B4120100-102 Board\n"
       "Old BIOS Version: 010.050.000.001\n"
       "New BIOS Version: 010.050.000.001\n"
       "Flash type: W25X10\n"
       "Can not flash a 0x30000 length image into a 0x20000 length rom!ROM not erased\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRun run(kBoard);
    run.Load(OldImage());
    run.Cmd().retries = 2;
    const Bytes before = run.Pc().Chip().Contents();
    EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("new.rom", c.image)}), c.result);
    const std::string text = run.Text();
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), std::strlen(c.last))), c.last);
    EXPECT_FALSE(Has(text, "Auto retry")) << text;
    EXPECT_EQ(run.Pc().Chip().Contents(), before);
    EXPECT_TRUE(run.Locked());
  }
}

// "-retain_offset" keeps the ROM's block at 0x1FF00 even where the image has other bytes: one
// write of the merged image, read back equal, with the restart line.
TEST(CmdProgram, RetainedBlockSurvivesAnImageThatCoversIt) {
  CommandRun run(kBoard);
  Bytes rom = Padded(OldImage(), 0x20000);
  std::fill(rom.begin() + 0x1FF00, rom.end(), 0xA5);
  run.Load(rom);
  run.Cmd().checkAlreadyProgrammed = 0;
  run.Cmd().retries = 1;
  run.Pc().Ctx().retainOffset = 1;
  Bytes image = Padded(OldImage(), 0x20000);
  std::fill(image.begin() + 0x1FF00, image.end(), 0x5A);
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("new.rom", image)}), 0);
  const std::string text = run.Text();
  EXPECT_FALSE(Has(text, "Write fail")) << text;
  EXPECT_FALSE(Has(text, "Auto retry")) << text;
  EXPECT_TRUE(Has(text, "20000/20000h bytes verified\n")) << text;
  EXPECT_TRUE(Has(text, kRestart)) << text;
  EXPECT_EQ(run.Pc().Chip().Contents(), rom);
}

// One driver request that fails while the sequence selects and opens the ROM, with "-fa
// -retain_offset -retries=1" and a block in the ROM other than the image's: a run that ends as a
// success holds the image with the ROM's own block, and no run that wrote the image's block there
// ends as one. A failed opening ends with the ROM size unknown.
TEST(CmdProgram, OneFailedRequestNeverCostsTheRetainedBlock) {
  constexpr std::size_t kBlock = 0x1FF00;
  Bytes rom = Padded(OldImage(), 0x20000);
  std::fill(rom.begin() + kBlock, rom.end(), 0xA5);
  Bytes image = Padded(OldImage("VX4120 113-B4120100-102 Board", "VER010.060.000.001"), 0x20000);
  std::fill(image.begin() + kBlock, image.end(), 0x5A);
  Bytes expected = image;
  std::fill(expected.begin() + kBlock, expected.end(), 0xA5);
  const auto prepare = [&](CommandRun& run) {
    run.Pc().Machine().Log().SetEnabled(false);
    run.Load(rom);
    run.Cmd().checkAlreadyProgrammed = 0;
    run.Cmd().retries = 1;
    run.Pc().Ctx().retainOffset = 1;
    return run.File("new.rom", image);
  };

  struct Kind {
    const char* name;
    std::uint32_t code;
  } const kinds[] = {
      {"port read", sim::request::kPortRead},       {"memory read", sim::request::kMemoryRead},
      {"memory write", sim::request::kMemoryWrite}, {"config read", sim::request::kConfigRead},
      {"config write", sim::request::kConfigWrite}, {"map", sim::request::kMap}};
  // The requests of each kind, counted from the command's start, of the selection and opening
  // that the sequence reads the ROM behind: the last ones before its read. The command selects
  // and unlocks before the sequence does.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> window;
  {
    CommandRun run(kBoard);
    sim::Machine& m = run.Pc().Machine();
    CFlashCmd& cmd = run.Cmd();
    std::vector<std::uint64_t> base;
    for (const Kind& k : kinds) base.push_back(m.RequestCount(k.code));
    ASSERT_TRUE(flashcmd::SelectAdapter(cmd, 0));
    flash::CFlash::CloseAccess(*cmd.flash);
    flashcmd::UnlockRom(cmd, 0);
    ASSERT_EQ(flashcmd::engine::SelectForWriting(cmd, 0), 0);
    for (std::size_t i = 0; i < std::size(kinds); ++i)
      window.push_back({0, m.RequestCount(kinds[i].code) - base[i]});
    // One more selection and opening of the same kind gives their number.
    flash::CFlash::CloseAccess(*cmd.flash);
    for (std::size_t i = 0; i < std::size(kinds); ++i)
      window[i].first = m.RequestCount(kinds[i].code);
    ASSERT_TRUE(flashcmd::SelectAdapter(cmd, 0));
    for (std::size_t i = 0; i < std::size(kinds); ++i)
      window[i].first = window[i].second - (m.RequestCount(kinds[i].code) - window[i].first);
  }

  int succeeded = 0;
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    // A port read only lets the bus settle (its value is dropped): every 16th of them.
    const std::uint64_t stride = kinds[i].code == sim::request::kPortRead ? 16 : 1;
    for (std::uint64_t n = window[i].first + 1; n <= window[i].second; n += stride) {
      SCOPED_TRACE(std::string(kinds[i].name) + " " + std::to_string(n));
      CommandRun run(kBoard);
      const std::string file = prepare(run);
      run.Pc().Machine().FailNth(kinds[i].code, n);
      const int result = run.Call(flashcmd::CmdProgram, {"0", file});
      const std::string text = run.Text();
      const auto& chip = run.Pc().Chip().Contents();
      const bool success = result == 0 || Has(text, "verified") || Has(text, kRestart);
      const bool imageBlock = std::equal(chip.begin() + kBlock, chip.end(), image.begin() + kBlock);
      if (success) {
        EXPECT_EQ(chip, expected) << text;
      }
      if (imageBlock) {
        EXPECT_FALSE(success) << text;
      }
      succeeded += success;
      // The last configuration write of all turns ROM decoding on for the opening: the opening
      // fails, and the sequence ends with the ROM size unknown.
      if (kinds[i].code == sim::request::kMemoryWrite && n == window[i].second) {
        EXPECT_EQ(result, 3);
        EXPECT_TRUE(Has(text, "Unknown flash rom size\nFlash not detected\n")) << text;
      }
    }
  }
  EXPECT_GT(succeeded, 0);
}

TEST(CmdProgram, ParameterAndFileErrorsTouchNothing) {
  CommandRun run(kBoard);
  const std::string big = run.File("big.rom", Bytes(0x100001, 0xFF));
  const std::string exact = run.File("exact.rom", Padded(OldImage(), 0x100000));
  const std::string empty = run.File("empty.rom", {});
  struct Case {
    std::vector<std::string> words;
    int result;
    std::string text;
  } cases[] = {
      {{"0"}, 1, ""},
      {{"256", empty}, 1, ""},
      {{"x", empty}, 1, ""},
      {{"0", big + ".missing"}, 9, "File " + big + ".missing not found.\n"},
      {{"0", empty}, 9, "Invalid PC BIOS image\n"},
      {{"0", big}, 9, "File " + big + " too large.\n"},
      {{"3", exact}, 2, "Adapter not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
    run.ClearText();
    EXPECT_EQ(run.Call(flashcmd::CmdProgram, c.words), c.result);
    EXPECT_EQ(run.Text(), c.text);
  }
  EXPECT_EQ(run.Pc().Chip().Stats().statusWrites, 0u);
  EXPECT_EQ(run.Pc().Chip().Stats().erases, 0u);
}

// The identification blocks at the end of a ROM of `size` bytes.
void PutBlocks(Bytes& rom, std::size_t size) {
  Bytes isr = {'I', 'S', 'R', 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 'I', 'S', 'R', 0, 0, 0};
  Bytes sn = {'S', 'N', 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 0, 0, 'S', 'N'};
  std::copy(isr.begin(), isr.end(), rom.begin() + std::ptrdiff_t(size - 20));
  std::copy(sn.begin(), sn.end(), rom.begin() + std::ptrdiff_t(size - 36));
}

TEST(CmdProgram, KeptBlocksAndNoStaleBytesPastTheImage) {
  CommandRun run(kBoard);
  Bytes rom = Padded(OldImage(), 0x20000);
  PutBlocks(rom, 0x20000);
  run.Load(rom);
  // What an earlier command left in the image buffer must not reach the chip.
  std::fill_n(run.Ctx().imageBuffer.get(), flashcmd::kImageBufferBytes, 0xAB);
  run.Cmd().keepIsrSerial = 1;
  run.Cmd().keepProductionSerial = 1;
  const Bytes image = OldImage("VX4120 113-B4120100-102 Board", "VER010.060.000.001");
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("new.rom", image)}), 0);
  Bytes expected = Padded(image, 0x20000);
  PutBlocks(expected, 0x20000);
  EXPECT_EQ(run.Pc().Chip().Contents(), expected);
  EXPECT_TRUE(Has(run.Text(), "20000/20000h bytes verified\n"));
}

// The command's own selection cannot open the ROM (its last configuration write fails): the
// blocks are read and placed for the ROM as the next opening finds it, and the whole of it is
// programmed.
TEST(CmdProgram, KeptBlocksAfterAFailedFirstOpening) {
  std::uint64_t writes = 0;
  {
    CommandRun run(kBoard);
    writes = run.Pc().Machine().RequestCount(sim::request::kMemoryWrite);
    ASSERT_TRUE(flashcmd::SelectAdapter(run.Cmd(), 0));
    writes = run.Pc().Machine().RequestCount(sim::request::kMemoryWrite) - writes;
  }
  CommandRun run(kBoard);
  Bytes rom = Padded(OldImage(), 0x20000);
  PutBlocks(rom, 0x20000);
  run.Load(rom);
  run.Cmd().keepIsrSerial = 1;
  run.Cmd().keepProductionSerial = 1;
  const Bytes image = OldImage("VX4120 113-B4120100-102 Board", "VER010.060.000.001");
  const std::string file = run.File("new.rom", image);
  run.Pc().Machine().FailNth(sim::request::kMemoryWrite, writes);
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", file}), 0) << run.Text();
  Bytes expected = Padded(image, 0x20000);
  PutBlocks(expected, 0x20000);
  EXPECT_EQ(run.Pc().Chip().Contents(), expected);
  EXPECT_TRUE(Has(run.Text(), "20000/20000h bytes verified\n"));
}

TEST(CmdProgram, KeptBlockInsideTheFirstImageKeepsItsChecksum) {
  CommandRun run("[" + SpiGpu("0x6810", "M25P05", "base") + "]");
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  layout.blocks = 128;  // the whole 64 KiB part
  imagetest::AddOldTexts(layout, {});
  Bytes rom = imagetest::BuildLegacyImage(layout);
  ASSERT_EQ(rom.size(), 0x10000u);
  PutBlocks(rom, 0x10000);
  imagetest::FixByteChecksum(rom, rom.size());
  run.Load(rom);
  run.Cmd().keepIsrSerial = 1;
  run.Cmd().force = 1;
  Bytes image = imagetest::BuildLegacyImage(layout);
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("new.rom", image)}), 0) << run.Text();
  const auto& chip = run.Pc().Chip().Contents();
  EXPECT_TRUE(std::equal(chip.end() - 20, chip.end(), rom.end() - 20));
  EXPECT_EQ(std::uint8_t(std::accumulate(chip.begin(), chip.end(), 0u)), 0);
}

TEST(CmdProgram, KeptBlocksRefuseAnImageLargerThanTheRomBeforeTheUnlock) {
  CommandRun run(kBoard);
  run.Cmd().keepIsrSerial = 1;
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("big.rom", Padded(OldImage(), 0x20001))}),
            7);
  EXPECT_EQ(run.Text(),
            "Can not flash a 0x20001 length image into a 0x20000 length rom!ROM not erased\n");
  EXPECT_EQ(run.Pc().Chip().Stats().statusWrites, 0u);
}

// An image whose ROM header (0x200) leads to a master data table at 0x600 and from there to a
// memory-training table at `table` of `size` bytes filled with `fill`.
Bytes TrainingImage(std::uint16_t table, std::uint16_t size, std::uint8_t fill,
                    const std::string& version) {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  layout.kelp = true;
  layout.checksumOffset = 0x3F8;
  imagetest::KelpTexts texts;
  texts.block[6] = version;
  imagetest::AddKelpTexts(layout, texts);
  Bytes image = imagetest::BuildLegacyImage(layout);
  imagetest::Put16(image, 0x200 + 0x20, 0x600);
  imagetest::Put16(image, 0x600 + 0x3E, table);
  if (table + 2u <= image.size()) {
    imagetest::Put16(image, table, size);
    for (std::size_t i = 2; i < size && table + i < image.size(); ++i) image[table + i] = fill;
  }
  imagetest::FixByteChecksum(image, image.size());
  return image;
}

TEST(CmdProgram, MemoryTrainingTableComesFromTheRom) {
  CommandRun run(kBoard);
  run.Load(TrainingImage(0x700, 0x20, 0x5A, "VER022.001.000.038.000001"));
  run.Cmd().excludeMemTrain = 1;
  const Bytes image = TrainingImage(0x700, 0x20, 0xC3, "VER022.001.000.039.000001");
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("new.rom", image)}), 0) << run.Text();
  const std::string text = run.Text();
  EXPECT_EQ(text.substr(0, text.find("New BIOS data before")),
            "ROM header offset (on-board BIOS): 0200\n"
            "Master data table offset (on-board BIOS): 0600\n"
            "MemoryTrainingInfo offset (on-board BIOS): 0700\n"
            "table size (on-board BIOS): 0020\n"
            "ROM header offset (new BIOS): 0200\n"
            "Master data table offset (new BIOS): 0600\n"
            "MemoryTrainingInfo offset (new BIOS): 0700\n"
            "table size (new BIOS): 0020\n"
            "Copying from onboard BIOS to new BIOS\n");
  EXPECT_TRUE(Has(text, "New BIOS data before flash: size=1000, checksum="));
  EXPECT_TRUE(Has(text, kRestart));
  const auto& chip = run.Pc().Chip().Contents();
  EXPECT_EQ(chip[0x702], 0x5A);
  EXPECT_EQ(chip[0x71F], 0x5A);
  EXPECT_EQ(std::uint8_t(std::accumulate(chip.begin(), chip.begin() + 0x1000, 0u)), 0);
  Bytes copy(chip.begin(), chip.begin() + 0x1000);
  copy[0x21] = 0;
  std::fill(copy.begin() + 0x3F8, copy.begin() + 0x3FC, 0);
  EXPECT_EQ(ImageChecksum32(copy.data(), copy.size()), hwaccess::GetLe32(&chip[0x3F8]));
}

TEST(CmdProgram, MemoryTrainingTablesThatDoNotFitAbortBeforeTheUnlock) {
  struct Case {
    const char* name;
    Bytes rom, image;
  } cases[] = {
      {"sizes differ", TrainingImage(0x700, 0x20, 1, "VER1"),
       TrainingImage(0x700, 0x22, 2, "VER2")},
      {"no table", TrainingImage(0, 0, 1, "VER1"), TrainingImage(0, 0, 2, "VER2")},
      {"past the image", TrainingImage(0xFF0, 0x40, 1, "VER1"),
       TrainingImage(0xFF0, 0x40, 2, "VER2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRun run(kBoard);
    run.Load(c.rom);
    run.Cmd().excludeMemTrain = 1;
    const Bytes before = run.Pc().Chip().Contents();
    EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", run.File("new.rom", c.image)}), 26);
    EXPECT_TRUE(Has(run.Text(), "table size (new BIOS): ")) << run.Text();
    const std::string abort =
        "Error: Memory training table sizes of onboard BIOS and new BIOS do not match.  Abort.\n";
    EXPECT_EQ(run.Text().substr(run.Text().size() - abort.size()), abort);
    EXPECT_EQ(run.Pc().Chip().Contents(), before);
    EXPECT_EQ(run.Pc().Chip().Stats().statusWrites, 0u);
  }
}

TEST(CmdProgramAll, FirstFailureIsTheResult) {
  const Bytes rom = OldImage();
  const Bytes image = OldImage("VX4120 113-B4120100-102 Board", "VER010.060.000.001");
  struct Case {
    const char* name;
    bool firstStuck, secondStuck;
    int result;
    int updated;
  } cases[] = {
      {"second fails", false, true, 26, 1},
      {"first fails, second updated", true, false, 26, 1},
      {"both updated", false, false, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRun run("[" + (c.firstStuck ? kStuckBoard : SpiGpu("0x6810", "W25X10", "base")) + ", " +
                   (c.secondStuck ? kStuckBoard : SpiGpu("0x6810", "W25X10", "base")) + "]");
    run.Load(rom, 1);
    run.Load(rom, 2);
    Bytes stuck = StuckImage();
    EXPECT_EQ(run.Call(flashcmd::CmdProgramAll, {run.File("new.rom", stuck)}), c.result);
    const std::string text = run.Text();
    EXPECT_TRUE(Has(text, "\n" + std::to_string(c.updated) + " adapters updated\n")) << text;
    EXPECT_TRUE(Has(text, "Programming adapter number: 0\n"));
    EXPECT_TRUE(Has(text, "Programming adapter number: 1\n"));
    EXPECT_EQ(Has(text, "Continuing with next adapter\n"), c.result != 0);
    EXPECT_TRUE(run.Locked(1));
    EXPECT_TRUE(run.Locked(2));
  }
}

TEST(CmdProgramAll, FiltersChooseTheAdapters) {
  CommandRun run("[" + SpiGpu("0x6810", "W25X10", "base") + ", " +
                 SpiGpu("0x6811", "W25X10", "base") + ", " + SpiGpu("0x6810", "W25X10", "base") +
                 "]");
  run.Load(OldImage("VX4120 113-123456-01 Board"), 1);
  run.Load(OldImage("VX4120 113-123456-02 Board"), 2);
  run.Load(OldImage("VX4120 113-123456-02 Board"), 3);
  run.Cmd().checkPartNumber = 0;
  std::snprintf(run.Cmd().selectPartNumbers[0], 64, "113-*-01");
  std::snprintf(run.Cmd().selectPartNumbers[1], 64, "113-123456-02");
  run.Cmd().selectPartNumberCount = 2;
  run.Cmd().selectDeviceId = 0x6810;
  const Bytes image = OldImage("VX4120 113-123456-03 Board", "VER010.060.000.001");
  EXPECT_EQ(run.Call(flashcmd::CmdProgramAll, {run.File("new.rom", image)}), 0);
  const std::string text = run.Text();
  EXPECT_TRUE(Has(text, "update adapters with PCI device ID 6810\n"));
  EXPECT_TRUE(Has(text, "ID=6811 (Dev ID not matched)...\n"));
  EXPECT_TRUE(Has(text, "BN=03 DN=00 FN=00 P/N=113-123456-02 (BIOS P/N matched)...\n")) << text;
  EXPECT_TRUE(Has(text, "\n2 adapters updated\n"));
  EXPECT_EQ(run.Pc().Chip(1).Contents(), Padded(image, 0x20000));
  EXPECT_NE(run.Pc().Chip(2).Contents(), Padded(image, 0x20000));
  EXPECT_EQ(run.Pc().Chip(3).Contents(), Padded(image, 0x20000));

  // A pattern that matches no adapter: nothing is programmed and the result says so.
  run.ClearText();
  std::snprintf(run.Cmd().selectPartNumbers[0], 64, "113-*-09");
  run.Cmd().selectPartNumberCount = 1;
  run.Cmd().selectDeviceId = 0xFFFF;
  EXPECT_EQ(run.Call(flashcmd::CmdProgramAll, {run.File("new.rom", image)}), 2);
  EXPECT_TRUE(Has(run.Text(), "(BIOS P/N not matched)...\n"));
  EXPECT_TRUE(Has(run.Text(), "\n0 adapters updated\nAdapter not found\n"));
}

TEST(CmdProgramAll, ImageWithoutPartNumberIsRefused) {
  CommandRun run(kBoard);
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  const std::string file = run.File("nopn.rom", imagetest::BuildLegacyImage(layout));
  EXPECT_EQ(run.Call(flashcmd::CmdProgramAll, {file}), 26);
  EXPECT_EQ(run.Text(), "BIOS file: " + file + "\nBIOS P/N not found in " + file + "\n");
  EXPECT_EQ(run.Call(flashcmd::CmdProgramAll, {}), 1);
}

// A board whose ROM is the SiI1930 microcontroller: the firmware file cannot be parsed, so the
// command ends there with 26 and no success line.
constexpr char kSiiTable[] =
    "type_table 6\n"
    "type_table_entry2 0 0 \"SiI 1930\" type_sii1930 4000 1 1 2\n"
    "asic \"Panel Bridge\" class_9 6 0 0 0 0\n"
    "det_pcicmp 2 ffff 7100 7100 det_pass\n"
    "i2c_table 2\n"
    "i2c_info a 1 80 1 80\n";

TEST(CmdProgram, FirmwareRomEndsAtTheUnparsedFirmwareFile) {
  CommandRun run(R"([{"kind": "gpu", "device_id": "0x7100", "registers": {"0xC": "0x8"},
                      "sii1930": {"address": "0x58", "version": "0x1234"}}])",
                 kSiiTable);
  const std::string file = run.File("fw.bin", Bytes(0x100, 0x11));
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", file}), 26);
  EXPECT_EQ(run.Text(),
            "Reading Firmware Data File.\nUnable To Parse The Image File.\n"
            "Fail To Parse Firmware File " +
                file + ".\n");
  EXPECT_EQ(run.Call(flashcmd::CmdProgram, {"0", file + ".missing"}), 9);
  EXPECT_TRUE(Has(run.Text(), "File " + file + ".missing not found.\n"));
  EXPECT_EQ(run.Pc().Ctx().accessOpen, 0);
}

}  // namespace
