// The program commands end to end on simulated boards: the lines printed, the result, what the
// chip holds and whether its protection is back on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "flashcmd/command_context.h"
#include "flashcmd/command_table.h"
#include "flashcmd/flash_cmd.h"
#include "hwaccess/little_endian.h"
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

}  // namespace
