// The modify commands and the "-mb" input file, end to end on simulated boards.
#include "commands/modify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "commands/program.h"
#include "commands/table.h"
#include "flash/flash_context.h"
#include "flash/token_reader.h"
#include "hwaccess/little_endian.h"
#include "support/command_run.h"
#include "support/image_builder.h"

namespace {

using cmdtest::CommandRun;
using cmdtest::SpiGpu;
using flashcmd::CFlashCmd;
using flashcmd::CommandContext;
using imagetest::Bytes;

constexpr std::uint32_t kIds = 0x0E3A1002;  // subsystem ID high, vendor low

Bytes WithIds(imagetest::LegacyImage layout, std::uint32_t ids) {
  layout.pci.deviceId = 0x6810;
  layout.subsystemVendorId = std::uint16_t(ids);
  layout.subsystemId = std::uint16_t(ids >> 16);
  Bytes image = imagetest::BuildLegacyImage(layout);
  imagetest::Put32(image, 0x74, ids);
  imagetest::FixByteChecksum(image, image.size());
  return image;
}

Bytes OldRom(std::uint32_t ids = kIds) {
  imagetest::LegacyImage layout;
  imagetest::AddOldTexts(layout, {});
  return WithIds(layout, ids);
}

// A "KELP" ROM whose boot message (22 characters between CR LF pairs) follows the three empty
// texts after the part-number line.
Bytes KelpRom(std::uint32_t ids = kIds) {
  imagetest::LegacyImage layout;
  layout.checksumOffset = 0x3F8;
  imagetest::KelpTexts texts;
  texts.block[3] = "X";
  texts.block[6] = "\r\nVexa Test Boot Message\r\n";
  imagetest::AddKelpTexts(layout, texts);
  return WithIds(layout, ids);
}

std::string Board(std::uint32_t ids = kIds, const std::string& faults = "") {
  char keys[96];
  std::snprintf(keys, sizeof keys, R"("subsystem_vendor": "0x%04X", "subsystem_id": "0x%04X")",
                unsigned(ids & 0xFFFF), unsigned(ids >> 16));
  return "[" + SpiGpu("0x6810", "W25X10", "base", keys, faults) + "]";
}

std::uint32_t ChipWord(CommandRun& run, std::size_t at) {
  return hwaccess::GetLe32(run.Pc().Chip().Contents().data() + at);
}

std::uint8_t ChipSum(CommandRun& run, std::size_t n) {
  const auto& chip = run.Pc().Chip().Contents();
  return std::uint8_t(std::accumulate(chip.begin(), chip.begin() + std::ptrdiff_t(n), 0u));
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Request {
  int ssid = -1, svid = -1;  // -1: not requested
  const char* partNumber = nullptr;
  const char* bootMessage = nullptr;
};

TEST(ParseModifyFile, Entries) {
  struct Case {
    const char* file;
    int result;
    Request request;
    const char* printed;
  } cases[] = {
      {"ssid = 715B\nsvid = 1002\nbiospn = \"113-xxxxxx-xx\"\nbootmsg = \"Vexa graphic board\"\n",
       0,
       {0x715B, 0x1002, "113-xxxxxx-xx", "Vexa graphic board"},
       ""},
      {"svid = 1002", 0, {-1, 0x1002}, ""},
      {"SSID=715b\r\n\r\n  svid= 1002\r\n", 0, {0x715B, 0x1002}, ""},
      {"ssid =715B", 0, {0x715B}, ""},
      {"ssid=0000", 0, {0}, ""},
      {"ssid=12", 0, {0x12}, ""},
      {"ssid = 0000", 1, {}, "Invalid ssid entry provided, Line 1.\n"},
      {"ssid = 12", 1, {}, "Invalid ssid entry provided, Line 1.\n"},
      {"ssid=0", 1, {}, "Invalid ssid entry provided, Line 1.\n"},
      {"ssid=12345", 1, {}, "Invalid ssid entry provided, Line 1.\n"},
      {"ssid=zzzz", 1, {}, "Invalid ssid entry provided, Line 1.\n"},
      {"svid = 715B extra", 1, {}, "Invalid svid entry provided, Line 1.\n"},
      {"ssid", 1, {}, "Invalid ssid entry provided, Line 1.\n"},
      {"ssid =", 1, {}, "Invalid ssid entry provided, Line 1.\n"},
      {"ssid 715B", 0, {}, ""},
      {"ssid=715B\nssid = 0000\n", 1, {}, "Invalid ssid entry provided, Line 2.\n"},
      {"biospn = 113-ABC", 0, {-1, -1, "113-ABC"}, ""},
      {"biospn = \"113-ABC\"", 0, {-1, -1, "113-ABC"}, ""},
      {"biospn= 113-ABC", 0, {-1, -1, "113-ABC"}, ""},
      {"biospn=\"113 ABC\"", 0, {-1, -1, "113 ABC"}, ""},
      {"biospn=113-ABC", 0, {}, ""},
      {"biospn 113-ABC", 0, {}, ""},
      {"bootmsg =\"Vexa graphic board\"", 0, {-1, -1, nullptr, "Vexa graphic board"}, ""},
      {"bootmsg =\"Vexa graphic board", 1, {}, "Invalid Boot Message entry provided, Line 1.\n"},
      {"biospn = 113-ABC more", 1, {}, "Invalid BIOS Part Number entry provided, Line 1.\n"},
      {"biospn =", 1, {}, "Invalid BIOS Part Number entry provided, Line 1.\n"},
      {"foo bar\nsvid=1002\n",
       1,
       {-1, 0x1002},
       "Invalid entry provided, Line 1.\nInvalid entry provided, Line 2.\n"},
      {"(svid=1002)", 0, {-1, 0x1002}, ""},
      {"", 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CFlashCmd cmd;
    CommandContext ctx;
    ctx.cmd = &cmd;
    // Left from an earlier request: the parser starts afresh.
    cmd.modifyPartNumber = 1;
    flash::StringTextStream stream(c.file);
    EXPECT_EQ(flashcmd::ParseModifyFile(ctx, stream), c.result);
    EXPECT_STREQ(ctx.messageText, c.printed);
    EXPECT_EQ(cmd.modifySsid, c.request.ssid >= 0);
    if (c.request.ssid >= 0) {
      EXPECT_EQ(cmd.newSsidValue, c.request.ssid);
    }
    EXPECT_EQ(cmd.modifySvid, c.request.svid >= 0);
    if (c.request.svid >= 0) {
      EXPECT_EQ(cmd.newSvidValue, c.request.svid);
    }
    EXPECT_EQ(cmd.modifyPartNumber, c.request.partNumber != nullptr);
    if (c.request.partNumber) {
      EXPECT_STREQ(cmd.newPartNumber, c.request.partNumber);
    }
    EXPECT_EQ(cmd.modifyBootMessage, c.request.bootMessage != nullptr);
    if (c.request.bootMessage) {
      EXPECT_STREQ(cmd.newBootMessage, c.request.bootMessage);
    }
  }
}

TEST(ParseModifyFile, TextLongerThanTheRequestHoldsIsRefused) {
  for (const std::size_t n : {127u, 128u, 300u}) {
    SCOPED_TRACE(n);
    CFlashCmd cmd;
    CommandContext ctx;
    ctx.cmd = &cmd;
    flash::StringTextStream stream("bootmsg = \"" + std::string(n, 'm') + "\"\n");
    EXPECT_EQ(flashcmd::ParseModifyFile(ctx, stream), n <= 127 ? 0 : 1);
    EXPECT_EQ(std::strlen(cmd.newBootMessage), n <= 127 ? n : 0u);
  }
}

TEST(WriteFailureLine, ByErrorCode) {
  struct Case {
    int error;
    const char* program;
    const char* modify;
  } cases[] = {
      {5, "ASIC not idle after write enable\n", "ASIC not idle after write enable\n"},
      {6, "ROM not idle after write enable\n", "ROM not idle after write enable\n"},
      {7, "Write enable not set\n", "Write enable not set\n"},
      {8, "ASIC not idle after write disable\n", "ASIC not idle after write disable\n"},
      {9, "ROM not idle after write disable\n", "ROM not idle after write disable\n"},
      {10, "Write enable not reset\n", "Write enable not reset\n"},
      {11, "ASIC not idle after write at 01234\n", "ASIC not idle after write at 01234\n"},
      {12, "ROM not idle after write at 01234\n", "ROM not idle after write at 01234\n"},
      {13, "Write fail at 01234\n", "Write fail at 01234\n"},
      {15, "ROM erase failed on sector 1234\n", "Write fail\n"},
      {1, "\nWrite fail\n", "Write fail\n"},
  };
  flash::CFlash flash;
  flash.errorAddress = 0x1234;
  for (const Case& c : cases) {
    flash.error = c.error;
    CommandContext program, modify;
    flashcmd::PrintWriteFailure(program, flash, true);
    flashcmd::PrintWriteFailure(modify, flash, false);
    EXPECT_STREQ(program.messageText, c.program) << c.error;
    EXPECT_STREQ(modify.messageText, c.modify) << c.error;
  }
}

TEST(CmdModifyIds, ShowsWithoutChangingAnything) {
  CommandRun run(Board());
  run.Load(OldRom());
  const Bytes before = run.Pc().Chip().Contents();
  EXPECT_EQ(run.Call(flashcmd::CmdModifyIds, {"0"}), 0);
  EXPECT_EQ(run.Text(), "Flash type: W25X10\nROM ssid = 0E3A1002\n");
  EXPECT_EQ(run.Pc().Chip().Contents(), before);
  EXPECT_TRUE(run.Locked());
}

TEST(CmdModifyIds, WritesSsidHighSvidLow) {
  CommandRun run(Board());
  run.Load(OldRom());
  EXPECT_EQ(run.Call(flashcmd::CmdModifyIds, {"0", "715B1002"}), 0);
  EXPECT_EQ(run.Text(),
            "Flash type: W25X10\n"
            "old ROM ssid = 0E3A1002\n"
            "new ROM ssid = 715B1002\n"
            "20000/20000h bytes programmed\n"
            "20000/20000h bytes verified\n");
  EXPECT_EQ(ChipWord(run, 0x74), 0x715B1002u);
  EXPECT_EQ(ChipWord(run, 0x200 + 0x1C), 0x715B1002u);
  EXPECT_EQ(ChipSum(run, 0x1000), 0);
  EXPECT_TRUE(run.Locked());
}

TEST(CmdModifyIds, ValueMustBeEightHexDigits) {
  CommandRun run(Board());
  run.Load(OldRom());
  for (const char* value : {"715B100", "715B10022", "0x715B10", "zzzzzzzz", ""}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(run.Call(flashcmd::CmdModifyIds, {"0", value}), 1);
  }
  EXPECT_EQ(run.Call(flashcmd::CmdModifyIds, {}), 1);
  EXPECT_EQ(run.Call(flashcmd::CmdModifyIds, {"256"}), 1);
  EXPECT_EQ(run.Text(), "");
  EXPECT_EQ(run.Pc().Chip().Stats().statusWrites, 0u);
}

TEST(CmdModifyIds, FailedWriteIsNotReportedVerified) {
  // Bit 0 of the vendor ID's low byte stays 1: the old vendor 0x1003 reads right, 0x1002 fails.
  CommandRun run(Board(
      0x0E3A1003, R"("faults": {"stuck_bits": [{"address": "0x74", "mask": 1, "value": 1}]})"));
  run.Load(OldRom(0x0E3A1003));
  EXPECT_EQ(run.Call(flashcmd::CmdModifyIds, {"0", "715B1002"}), 26);
  EXPECT_TRUE(Has(run.Text(), "bytes programmed\n")) << run.Text();
  EXPECT_FALSE(Has(run.Text(), "verified")) << run.Text();
  EXPECT_TRUE(run.Locked());
}

TEST(CmdModifyIds, RomWithoutAnImage) {
  CommandRun run(Board());
  EXPECT_EQ(run.Call(flashcmd::CmdModifyIds, {"0", "715B1002"}), 24);
  EXPECT_EQ(run.Text(), "Invalid PC BIOS image\n");
  // A valid image whose IDs are nowhere.
  run.ClearText();
  Bytes elsewhere = OldRom(0x11112222);
  imagetest::Put32(elsewhere, 0x74, 0xAAAA5555);
  imagetest::FixByteChecksum(elsewhere, elsewhere.size());
  run.Load(elsewhere);
  EXPECT_EQ(run.Call(flashcmd::CmdModifyIds, {"0", "715B1002"}), 24);
  EXPECT_EQ(run.Text(), "ROM ssid not found\n");
  EXPECT_TRUE(run.Locked());
}

TEST(CmdModifyBios, SvidOnlyKeepsTheSsid) {
  CommandRun run(Board());
  run.Load(OldRom());
  EXPECT_EQ(run.Call(flashcmd::CmdModifyBios, {"0", run.TextFile("mb.txt", "svid = 1234\n")}), 0);
  EXPECT_EQ(run.Text(),
            "Flash type: W25X10\n"
            "Old ROM svid = 1002\n"
            "New ROM svid = 1234\n"
            "20000/20000h bytes programmed\n"
            "20000/20000h bytes verified\n");
  EXPECT_EQ(ChipWord(run, 0x74), 0x0E3A1234u);
  EXPECT_TRUE(run.Locked());
}

TEST(CmdModifyBios, AllFourOnAKelpRom) {
  CommandRun run(Board());
  run.Load(KelpRom());
  const std::string file = run.TextFile(
      "mb.txt",
      "ssid = 715B\nsvid = 1234\nbiospn = \"113-NEWPN-01\"\nbootmsg = \"New Boot Text\"\n");
  EXPECT_EQ(run.Call(flashcmd::CmdModifyBios, {"0", file}), 0) << run.Text();
  EXPECT_EQ(run.Text(),
            "Flash type: W25X10\n"
            "Old ROM ssid = 0E3A1002\n"
            "New ROM ssid = 715B1234\n"
            "Old P/N: 113-D4120100-101\n"
            "New P/N: 113-NEWPN-01\n"
            "Old ROM Boot Up Message = Vexa Test Boot Message\n"
            "New ROM Boot Up Message = New Boot Text\n"
            "20000/20000h bytes programmed\n"
            "20000/20000h bytes verified\n");
  EXPECT_EQ(ChipWord(run, 0x74), 0x715B1234u);
  const char* chip = reinterpret_cast<const char*>(run.Pc().Chip().Contents().data());
  EXPECT_STREQ(chip + 0x300, "113-NEWPN-01       ");
  EXPECT_TRUE(Has(std::string(chip, 0x1000), "New Boot Text         \r\n"));
  EXPECT_EQ(ChipSum(run, 0x1000), 0);
}

TEST(CmdModifyBios, RefusalsLeaveTheRom) {
  struct Case {
    const char* name;
    bool kelp;
    const char* file;
    int result;
    const char* printed;  // the end of what was printed
  } cases[] = {
      {"boot message too long", true, "bootmsg = \"A boot message that is too long\"\n", 26,
       "Invaild BIOS Boot Message Provided.\nLength of BIOS Boot Message TOO Long.\n"
       "0/20000h bytes programmed\n"},
      {"part number too long", true, "biospn = 113-ABCDEFGHIJKLMNOP\n", 26,
       "Invaild BIOS Part Number Provided.\nLength of BIOS Part Number TOO Long.\n"
       "0/20000h bytes programmed\n"},
      {"both too long", true,
       "biospn = 113-ABCDEFGHIJKLMNOPQRS\nbootmsg = \"A boot message that is too long\"\n", 26,
       "Invaild BIOS Part Number & Boot Message Provided.\n"
       "Length of BIOS Part Number & Boot Message TOO Long.\n0/20000h bytes programmed\n"},
      {"boot message on an older image", false, "bootmsg = Hello\n", 26,
       "Modify Boot Up Message Option Is Not Currently Availiable\nFor This Video BIOS.\n"
       "0/20000h bytes programmed\n"},
      {"invalid entry", true, "ssid = 0000\n", 26, "Invalid ssid entry provided, Line 1.\n"},
      {"nothing requested", true, "ssid 715B\n", 26, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRun run(Board());
    run.Load(c.kelp ? KelpRom() : OldRom());
    const Bytes before = run.Pc().Chip().Contents();
    EXPECT_EQ(run.Call(flashcmd::CmdModifyBios, {"0", run.TextFile("mb.txt", c.file)}), c.result);
    const std::string text = run.Text();
    const std::string end = c.printed;
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), end.size())), end) << text;
    EXPECT_EQ(run.Pc().Chip().Contents(), before);
    EXPECT_EQ(run.Pc().Chip().Stats().erases, 0u);
  }
}

TEST(CmdModifyBios, ParameterAndFileErrors) {
  CommandRun run(Board());
  EXPECT_EQ(run.Call(flashcmd::CmdModifyBios, {"0"}), 1);
  EXPECT_EQ(run.Call(flashcmd::CmdModifyBios, {"x", "mb.txt"}), 1);
  EXPECT_EQ(run.Call(flashcmd::CmdModifyBios, {"0", "/nonexistent/mb.txt"}), 9);
  EXPECT_EQ(run.Text(), "File /nonexistent/mb.txt not found.\n");
  EXPECT_EQ(run.Pc().Chip().Stats().statusWrites, 0u);
}

}  // namespace
