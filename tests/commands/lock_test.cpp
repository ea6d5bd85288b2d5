// The status-register commands on simulated SPI boards: what they print and return, and what
// the chip's status registers and protection hold afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/table.h"
#include "support/board_pc.h"
#include "support/handler_run.h"

namespace {

using cmdtest::BoardPc;
using cmdtest::HandlerRun;
using cmdtest::SpiGpu;
using flashcmd::CommandHandler;

std::string Board(bool writeProtect = false, const std::string& part = "W25X10",
                  const std::string& engine = "base") {
  return "[" +
         SpiGpu(engine == "base" ? "0x6810" : "0x69A1", part, engine, "",
                writeProtect ? R"("write_protect": true)" : "") +
         "]";
}

std::string Hex(const char* format, unsigned value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

TEST(LockCommands, ParameterErrors) {
  BoardPc pc(Board());
  HandlerRun call(pc);
  struct Case {
    CommandHandler handler;
    std::vector<std::string> params;
  };
  const Case cases[] = {
      {flashcmd::CmdLockRom, {}},
      {flashcmd::CmdLockRom, {"0", "1"}},
      {flashcmd::CmdUnlockRom, {"x"}},
      {flashcmd::CmdUnlockRom, {"256"}},
      {flashcmd::CmdLockHdcp, {}},
      {flashcmd::CmdCheckLock, {"0", "0"}},
      {flashcmd::CmdReadStatus, {}},
      {flashcmd::CmdWriteStatus, {"0"}},
      {flashcmd::CmdWriteStatus, {"0", "9"}},
      {flashcmd::CmdWriteStatus, {"0", "09C"}},
      {flashcmd::CmdWriteStatus, {"0", "G0"}},
      {flashcmd::CmdWriteStatus, {"0", "9C", "1"}},
  };
  pc.Chip().SetStatus(0x1C);
  for (const Case& c : cases) {
    EXPECT_EQ(call.Run(c.handler, c.params), 1) << (c.params.empty() ? "" : c.params.back());
    EXPECT_EQ(call.Text(), "");
  }
  EXPECT_EQ(pc.Chip().Stats().statusWrites, 0u);
  // Only the quad command speaks before it looks at its parameters.
  EXPECT_EQ(call.Run(flashcmd::CmdEnableQuad, {}), 1);
  EXPECT_EQ(call.Text(), "Enabling Quad Mode....\n");
}

TEST(LockCommands, LockAndUnlockReportWhatTheChipHolds) {
  struct Case {
    const char* name;
    bool lock;
    std::uint8_t before;
    bool writeProtect;
    bool writesIgnored;
    const char* text;
    int result;
    bool protectedAfter;
  };
  const Case cases[] = {
      {"unlock", false, 0x9C, false, false, "ROM Unlocked\n", 0, false},
      {"unlock refused by WP#", false, 0x9C, true, false, "ROM Unlock Failed\n", 26, true},
      {"unlock never written", false, 0x1C, false, true, "ROM Unlock Failed\n", 26, true},
      {"lock", true, 0x00, false, false, "ROM Locked\n", 0, true},
      {"lock never written", true, 0x00, false, true, "ROM Lock Failed\n", 26, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardPc pc(Board(c.writeProtect));
    pc.Chip().SetStatus(c.before);
    pc.Chip().Faults().statusWritesIgnored = c.writesIgnored;
    HandlerRun call(pc);
    EXPECT_EQ(call.Run(c.lock ? flashcmd::CmdLockRom : flashcmd::CmdUnlockRom, {"0"}), c.result);
    EXPECT_EQ(call.Text(), c.text);
    const std::uint8_t bp = pc.Chip().Part().bpMask;
    EXPECT_EQ((pc.Chip().Status() & bp) == bp, c.protectedAfter);
  }
}

TEST(LockCommands, AbsentAdapterAndChipWithoutStatus) {
  BoardPc pc(Board());
  HandlerRun call(pc);
  EXPECT_EQ(call.Run(flashcmd::CmdLockRom, {"3"}), 2);
  EXPECT_EQ(call.Text(), "Adapter not found\n");
  EXPECT_EQ(call.Run(flashcmd::CmdReadStatus, {"3"}), 2);
  EXPECT_EQ(call.Text(), "Adapter not found\n");
  // A status that reads all ones is no status at all; the lock cannot be judged a success.
  pc.Chip().SetStatus(0x1C);
  pc.Chip().Faults().neverReady = true;
  EXPECT_EQ(call.Run(flashcmd::CmdUnlockRom, {"0"}), 26);
  EXPECT_EQ(call.Text(), "ROM Unlock Failed\n");
}

TEST(LockCommands, ReadAndWriteTheStatusByte) {
  BoardPc pc(Board());
  HandlerRun call(pc);
  pc.Chip().SetStatus(0x0C);
  EXPECT_EQ(call.Run(flashcmd::CmdReadStatus, {"0", "extra"}), 0);
  EXPECT_EQ(call.Text(), "0ch\n");
  EXPECT_EQ(call.Run(flashcmd::CmdWriteStatus, {"0", "1c"}), 0);
  EXPECT_EQ(call.Text(), "Ok\n");
  EXPECT_EQ(pc.Chip().Status() & 0x1C, 0x1C);
  EXPECT_EQ(call.Run(flashcmd::CmdWriteStatus, {"0", "00"}), 0);
  EXPECT_EQ(pc.Chip().Status() & 0x1C, 0);
}

// The check looks for the HDCP pattern; the full lock "-lockrom" writes does not show it.
TEST(LockCommands, CheckLockAfterEachKindOfLock) {
  {
    BoardPc pc(Board(true));
    HandlerRun call(pc);
    EXPECT_EQ(call.Run(flashcmd::CmdLockHdcp, {"0"}), 0);
    EXPECT_EQ(call.Text(), "Ok\n");
    EXPECT_EQ(call.Run(flashcmd::CmdCheckLock, {"0"}), 0);
    // The refused clear may leave the write-enable latch (bit 1) set.
    EXPECT_TRUE(call.Text() == "Pass (0x84)\n" || call.Text() == "Pass (0x86)\n") << call.Text();
    EXPECT_EQ(pc.Chip().Status() & 0x9C, 0x84);
  }
  {
    BoardPc pc(Board(false));
    HandlerRun call(pc);
    call.Run(flashcmd::CmdLockHdcp, {"0"});
    EXPECT_EQ(call.Run(flashcmd::CmdCheckLock, {"0"}), 30);
    EXPECT_EQ(call.Text(), "HW protection fail (0x00)\n");
    EXPECT_EQ(pc.Chip().Status() & 0x9C, 0x84);  // restored

    EXPECT_EQ(call.Run(flashcmd::CmdLockRom, {"0"}), 0);
    const unsigned locked = pc.Chip().Status();
    EXPECT_EQ(call.Run(flashcmd::CmdCheckLock, {"0"}), 29);
    EXPECT_EQ(call.Text(), Hex("SW protection fail (0x%02X)\n", locked));
  }
}

TEST(LockCommands, EnableQuadKeepsTheProtection) {
  BoardPc pc(Board(false, "W25Q80", "pellam2"));
  HandlerRun call(pc);
  pc.Chip().SetStatus(0x1C, 0x00);
  EXPECT_EQ(call.Run(flashcmd::CmdEnableQuad, {"0"}), 0);
  EXPECT_EQ(call.Text(),
            "Enabling Quad Mode....\n"
            "Status read back from RDSR: 00h\n"
            "status = 00, QE bit set to 0.. Setting the bit....\n"
            "Status to be sent  status[0] = 1c, status[1] = 02\n"
            "Pass\n");
  EXPECT_EQ(pc.Chip().Status2() & 0x02, 0x02);
  EXPECT_EQ(pc.Chip().Status() & 0x1C, 0x1C);

  const auto writes = pc.Chip().Stats().statusWrites;
  EXPECT_EQ(call.Run(flashcmd::CmdEnableQuad, {"0"}), 0);
  EXPECT_EQ(call.Text(),
            "Enabling Quad Mode....\n"
            "Status read back from RDSR: 02h\n"
            "QE bit already set.. status : 02h\n");
  EXPECT_EQ(pc.Chip().Stats().statusWrites, writes);
}

TEST(LockCommands, EnableQuadOnAChipWithoutQuadStatus) {
  BoardPc pc(Board());
  HandlerRun call(pc);
  EXPECT_EQ(call.Run(flashcmd::CmdEnableQuad, {"0"}), 10);
  EXPECT_EQ(call.Text(), "Enabling Quad Mode....\nFailed to read ROM\n");
  EXPECT_EQ(pc.Chip().Stats().statusWrites, 0u);
}

}  // namespace
