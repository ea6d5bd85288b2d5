#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "flash/backends/backends.h"
#include "flash/backends/smu_mailbox.h"
#include "sim/spi/smu_mailbox.h"
#include "support/spi_rig.h"

namespace {

using flash::CurrentSmuMailboxBlock;
using spitest::RegAccess;

class SmuMailboxTest : public testing::Test {
 protected:
  SmuMailboxTest() {
    rig.Attach(smu);
    flash::FreeSmuMailboxBlock();
    flash::gfxOffDisallowed = false;
    flash::SetupSmuMailbox(mesg, 0x58A20, 0x58A80, 0x58A88, 1, 0x58A88, 1, "Wexl_TST_SMC");
  }
  ~SmuMailboxTest() override {
    flash::FreeSmuMailboxBlock();
    flash::gfxOffDisallowed = false;
  }
  void SetGfxOff(bool on) { rig.IndirectReg(flash::kGfxOffStateReg) = on ? 1 : 0; }
  static std::string Stop() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  uint64_t ElapsedMs(uint64_t startNs) const { return (rig.clock.NowNs() - startNs) / 1000000; }

  spitest::SpiRig rig;
  sim::SmuMailbox smu;
  flash::CSmuC2PMesg mesg;
  flash::CGenSPI engine{&rig.ctx};
};

struct SendCase {
  const char* name;
  uint32_t reply;
  bool clobbered;
  bool ok;
  uint32_t status;
  std::string output;
};

TEST_F(SmuMailboxTest, ResponsesBecomeStatusWords) {
  const std::string cmd = "CSmuC2PMesg_send_cmd_return_value() - cmd = 0x46 , smc_response = 0x";
  const SendCase cases[] = {
      {"ok", 1, false, true, 1, ""},
      {"failed", 0xFF, false, false, 2,
       "CSmuC2PMesg_send_cmd_return_value() - SMC response not OK. \n" + cmd + "2 \n"},
      {"unknown", 0xFE, false, false, 3,
       "CSmuC2PMesg_send_cmd_return_value() - Unknown message!, id = 0x46 \n" + cmd + "3 \n"},
      {"prerequisite", 0xFD, false, false, 11,
       "CSmuC2PMesg_send_cmd_return_value() - SMC response Prerequisite not met (most likely a "
       "secure part" +
           cmd},
      {"meaningless", 0x42, false, false, 2, cmd + "2 \n"},
      {"message changed", 1, true, false, 2,
       "CSmuC2PMesg_send_cmd() - SMC_MESSAGE_1 register modified, expected = 0x46 , got = "
       "0x146\n"},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    smu.Knobs().replies[0x46] = c.reply;
    smu.Knobs().messageClobbered = c.clobbered;
    smu.Knobs().result = 0xABC;
    uint32_t arg = 7, result = 0, status = 0;
    testing::internal::CaptureStdout();
    bool ok =
        flash::CSmuC2PMesg_send_cmd_return_value(mesg, rig.ctx, 0x46, 1, &arg, 1, &result, &status);
    EXPECT_EQ(Stop(), c.output);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(status, c.status);
    // Results are read before the message register is checked.
    if (c.reply == 1) {
      EXPECT_EQ(result, 0xABCu);
    }
    ASSERT_FALSE(smu.Received().empty());
    EXPECT_EQ(smu.Received().back().message, 0x46u);
    EXPECT_EQ(smu.Received().back().argument, 7u);
  }
}

TEST_F(SmuMailboxTest, SendOrderIsResponseArgumentsMessage) {
  uint32_t arg = 0, result = 0, status = 0;
  rig.ClearLog();
  ASSERT_TRUE(
      flash::CSmuC2PMesg_send_cmd_return_value(mesg, rig.ctx, 0x45, 1, &arg, 1, &result, &status));
  std::vector<RegAccess> writes;
  for (auto& a : rig.log)
    if (a.kind == RegAccess::kWrite) writes.push_back(a);
  EXPECT_EQ(writes, (std::vector<RegAccess>{{RegAccess::kWrite, 0x58A80, 0},
                                            {RegAccess::kWrite, 0x58A88, 0},
                                            {RegAccess::kWrite, 0x58A20, 0x45}}));
}

TEST_F(SmuMailboxTest, MailboxNeverReadyTimesOutWithoutSending) {
  smu.Knobs().neverReady = true;
  uint32_t arg = 0, result = 0, status = 0;
  uint64_t start = rig.clock.NowNs();
  rig.ClearLog();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(
      flash::CSmuC2PMesg_send_cmd_return_value(mesg, rig.ctx, 0x46, 1, &arg, 1, &result, &status));
  EXPECT_EQ(Stop(),
            "CSmuC2PMesg_wait_until_can_send_cmd() - Timed out waiting for SMC to process "
            "command.\n");
  EXPECT_EQ(status, flash::kSmuStatusNotReady);
  EXPECT_EQ(mesg.timedOut, 1);
  EXPECT_EQ(ElapsedMs(start), 2000u);
  EXPECT_EQ(rig.log.size(), 201u);  // the first read, then 200 polls
  EXPECT_TRUE(smu.Received().empty());
}

TEST_F(SmuMailboxTest, NoAnswerAfterTheMessage) {
  smu.Knobs().neverAnswers = true;
  uint32_t arg = 0, result = 0, status = 0;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(
      flash::CSmuC2PMesg_send_cmd_return_value(mesg, rig.ctx, 0x46, 1, &arg, 1, &result, &status));
  Stop();
  EXPECT_EQ(status, flash::kSmuStatusNoAnswer);
  EXPECT_EQ(smu.Received().size(), 1u);
}

TEST_F(SmuMailboxTest, RefusedCallsTouchNothing) {
  uint32_t args[2] = {}, result = 0, status = 99;
  rig.ClearLog();
  EXPECT_FALSE(
      flash::CSmuC2PMesg_send_cmd_return_value(mesg, rig.ctx, 0x46, 2, args, 1, &result, &status));
  EXPECT_FALSE(
      flash::CSmuC2PMesg_send_cmd_return_value(mesg, rig.ctx, 0x46, 1, args, 2, &result, &status));
  EXPECT_EQ(status, 99u);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(
      flash::CSmuC2PMesg_send_cmd_return_value(mesg, rig.ctx, 0x46, 1, args, 1, &result, nullptr));
  EXPECT_EQ(Stop(), "smc_response == NULL ....\n");
  EXPECT_TRUE(rig.log.empty());
}

TEST_F(SmuMailboxTest, DisallowWithGfxOffClearOnlyWaits) {
  SetGfxOff(false);
  uint64_t start = rig.clock.NowNs();
  EXPECT_TRUE(flash::DisallowGfxOff(engine, rig.ctx));
  EXPECT_EQ(ElapsedMs(start), 4000u);
  EXPECT_TRUE(smu.Received().empty());
  EXPECT_FALSE(flash::gfxOffDisallowed);
  EXPECT_NE(CurrentSmuMailboxBlock(), nullptr);
  EXPECT_EQ(rig.ctx.indexRegister, 0x38u);
  EXPECT_EQ(rig.ctx.dataRegister, 0x3Cu);

  rig.ClearLog();
  start = rig.clock.NowNs();
  EXPECT_TRUE(flash::AllowGfxOff(engine, rig.ctx));
  EXPECT_EQ(CurrentSmuMailboxBlock(), nullptr);
  EXPECT_TRUE(rig.log.empty());
  EXPECT_EQ(ElapsedMs(start), 0u);
}

TEST_F(SmuMailboxTest, DisallowThenAllowWithGfxOffSet) {
  SetGfxOff(true);
  uint64_t start = rig.clock.NowNs();
  EXPECT_TRUE(flash::DisallowGfxOff(engine, rig.ctx));
  // The two settling sleeps, and three 10 ms polls while the SMU works on the message.
  EXPECT_EQ(ElapsedMs(start), 4030u);
  EXPECT_TRUE(flash::gfxOffDisallowed);
  EXPECT_FALSE(smu.GfxOffAllowed());

  // Marked: a second disallow returns at once and touches nothing.
  rig.ClearLog();
  start = rig.clock.NowNs();
  EXPECT_TRUE(flash::DisallowGfxOff(engine, rig.ctx));
  EXPECT_TRUE(rig.log.empty());
  EXPECT_EQ(rig.clock.NowNs(), start);

  start = rig.clock.NowNs();
  EXPECT_TRUE(flash::AllowGfxOff(engine, rig.ctx));
  EXPECT_EQ(ElapsedMs(start), 2030u);
  EXPECT_FALSE(flash::gfxOffDisallowed);
  EXPECT_EQ(CurrentSmuMailboxBlock(), nullptr);
  ASSERT_EQ(smu.Received().size(), 2u);
  EXPECT_EQ(smu.Received()[0].message, 0x46u);
  EXPECT_EQ(smu.Received()[1].message, 0x45u);
  EXPECT_TRUE(smu.GfxOffAllowed());
  EXPECT_EQ(rig.ctx.error, 0);
}

TEST_F(SmuMailboxTest, UnknownDisallowStopsWithItsLines) {
  SetGfxOff(true);
  smu.Knobs().replies[0x46] = 0xFE;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(flash::DisallowGfxOff(engine, rig.ctx));
  EXPECT_EQ(Stop(),
            "CSmuC2PMesg_send_cmd_return_value() - Unknown message!, id = 0x46 \n"
            "CSmuC2PMesg_send_cmd_return_value() - cmd = 0x46 , smc_response = 0x3 \n"
            "Failed to Disallow GFX OFF \n"
            "GFX off. Process Terminated . Turn on Gfx.\n");
  EXPECT_EQ(rig.ctx.error, 1);
  EXPECT_FALSE(flash::gfxOffDisallowed);
}

TEST_F(SmuMailboxTest, FailedAllowKeepsMarkAndMailbox) {
  SetGfxOff(true);
  ASSERT_TRUE(flash::DisallowGfxOff(engine, rig.ctx));
  smu.Knobs().replies[0x45] = 0xFF;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(flash::AllowGfxOff(engine, rig.ctx));
  std::string out = Stop();
  EXPECT_NE(out.find("Failed to Aallow GFX OFF \nGFX allow off. Process Failed . .\n"),
            std::string::npos);
  EXPECT_EQ(rig.ctx.error, 1);
  EXPECT_TRUE(flash::gfxOffDisallowed);
  EXPECT_NE(CurrentSmuMailboxBlock(), nullptr);
}

// With the mark set but GFX off reading clear, nothing is sent and the mark stays; the mailbox
// stays with it, so that a later close can still allow GFX off.
TEST_F(SmuMailboxTest, AllowWhileBitClearKeepsTheMailboxForTheNextClose) {
  SetGfxOff(true);
  ASSERT_TRUE(flash::DisallowGfxOff(engine, rig.ctx));
  SetGfxOff(false);
  EXPECT_TRUE(flash::AllowGfxOff(engine, rig.ctx));
  EXPECT_TRUE(flash::gfxOffDisallowed);
  EXPECT_EQ(smu.Received().size(), 1u);
  EXPECT_NE(CurrentSmuMailboxBlock(), nullptr);

  SetGfxOff(true);
  EXPECT_TRUE(flash::AllowGfxOff(engine, rig.ctx));
  EXPECT_FALSE(flash::gfxOffDisallowed);
  ASSERT_EQ(smu.Received().size(), 2u);
  EXPECT_EQ(smu.Received()[1].message, 0x45u);
  EXPECT_EQ(CurrentSmuMailboxBlock(), nullptr);
}

}  // namespace
