// Command-line mode over the program's own command set on the simulated PC: the box shows what
// the command layer printed, and the exit code follows its result.
#include "gui/flash_command_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/context.h"
#include "gui/command_line_mode.h"
#include "platform/services.h"
#include "sim/machine.h"
#include "support/fake_desktop.h"

namespace {

struct Outcome {
  gui::CommandLineRun run;
  std::vector<std::string> boxes;
  std::string out;
};

Outcome Start(const std::string& line) {
  auto machine = sim::Machine::FromJson(R"({"devices": [{"kind": "endpoint", "vendor": "0x1002",
      "device_id": "0x6810", "class": "0x030000",
      "bars": [{"index": 2, "size": "0x40000", "prefetchable": true}],
      "bar_address": {"2": "0xC0040000"}}]})");
  guitest::FakeDesktop desktop;
  platform::Services s = machine->Services();
  s.desktop = &desktop;
  platform::ScopedServices services(s);
  gui::FlashCommandSet set;
  Outcome r;
  testing::internal::CaptureStdout();
  r.run = gui::RunCommandLineMode(line, desktop.ModulePath(), &set, [] {});
  r.out = testing::internal::GetCapturedStdout();
  r.boxes = desktop.boxes;
  return r;
}

TEST(FlashCommandSet, InfoListsTheAdapterAndSucceeds) {
  Outcome r = Start("romforgeWin.exe -i");
  EXPECT_TRUE(r.run.endProcess);
  EXPECT_EQ(r.run.exitCode, 0);
  EXPECT_NE(r.out.find("   0    01 00 00 6810 "), std::string::npos) << r.out;
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0], "romforgeWin|" + r.out + "|0");
}

TEST(FlashCommandSet, FailingProgramRunEndsWithOne) {
  Outcome r = Start("romforgeWin.exe -p 0 no_such_file.rom");
  EXPECT_TRUE(r.run.endProcess);
  EXPECT_EQ(r.run.exitCode, 1);
  EXPECT_NE(r.out.find("File no_such_file.rom not found.\n"), std::string::npos) << r.out;
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0], "romforgeWin|" + r.out + "|0");
}

TEST(FlashCommandSet, AnUnpackagedProgramIsNoPackage) {
  guitest::FakeDesktop desktop;
  flashcmd::CommandContext ctx;
  ctx.programPath = desktop.ModulePath();
  EXPECT_FALSE(gui::FlashCommandSet().LoadPackage(ctx));
  flashcmd::FreeCommandContext(&ctx);
}

}  // namespace
