// One command-line run over the simulated PC: what the command set is given, the box, the
// progress window's hiding and the exit decision.
#include "gui/command_line_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwaccess/hwaccess.h"
#include "platform/services.h"
#include "sim/machine.h"
#include "support/fake_desktop.h"

namespace {

using guitest::FakeDesktop;

class RecordingSet : public gui::CommandSet {
 public:
  int result = 0;
  std::string say;
  std::vector<std::string> words;
  std::string programPath;
  bool hardwareOpen = false;
  bool LoadPackage(flashcmd::CommandContext&) override { return false; }
  int Run(flashcmd::CommandContext& ctx, int argc, char** argv) override {
    for (int i = 0; i < argc; ++i) words.push_back(argv[i]);
    EXPECT_EQ(argv[argc], nullptr);
    programPath = ctx.programPath;
    uint16_t vendor = 0;
    hardwareOpen = PciConfigReadWord(1, 0, 0, &vendor) == 1 && vendor == 0x1002;
    if (!say.empty()) flashcmd::LogPrintf(ctx, nullptr, "%s", say.c_str());
    return result;
  }
};

struct Outcome {
  gui::CommandLineRun run;
  std::vector<std::string> boxes;
  int hides = 0;
  std::string out;
};

// Another program's run holds the machine's hardware access.
class HeldElsewhere final : public platform::HardwareAccessLock {
 public:
  bool TryAcquire() override { return false; }
  void Release() override {}
};

Outcome Start(const std::string& line, RecordingSet& set, bool driver = true,
              platform::HardwareAccessLock* lock = nullptr) {
  auto machine = sim::Machine::FromJson(
      std::string(R"({"driver": {"present": )") + (driver ? "true" : "false") +
      R"(}, "devices": [{"kind": "endpoint", "vendor": "0x1002", "class": "0x030000"}]})");
  FakeDesktop desktop;
  platform::Services s = machine->Services();
  s.desktop = &desktop;
  if (lock != nullptr) s.accessLock = lock;
  platform::ScopedServices services(s);
  Outcome r;
  testing::internal::CaptureStdout();
  r.run = gui::RunCommandLineMode(line, "C:\\Program Files\\x\\romforgeWin.exe", &set,
                                  [&r] { ++r.hides; });
  r.out = testing::internal::GetCapturedStdout();
  r.boxes = desktop.boxes;
  return r;
}

TEST(CommandLineMode, ExitCodesAndBox) {
  struct Case {
    const char* name;
    const char* line;
    int result;
    const char* say;
    bool end;
    int exit;
    std::vector<std::string> boxes;
  } cases[] = {
      {"success", "romforgeWin.exe -i", 0, "adapter 0\n", true, 0, {"romforgeWin|adapter 0\n|0"}},
      {"failure", "romforgeWin.exe -p 0 a.rom", 1, "ERROR\n", true, 1, {"romforgeWin|ERROR\n|0"}},
      {"already programmed is no success", "x.exe -p 0 a.rom", 2, "", true, 1, {}},
      {"invalid package", "x.exe -p 0 a.rom", 26, "", true, 1, {}},
      {"package run goes on into the dialogs",
       "romforgeWin.exe",
       0,
       "done\n",
       false,
       0,
       {"romforgeWin|done\n|0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSet set;
    set.result = c.result;
    set.say = c.say;
    Outcome r = Start(c.line, set);
    EXPECT_EQ(r.run.endProcess, c.end);
    EXPECT_EQ(r.run.exitCode, c.exit);
    EXPECT_EQ(r.boxes, c.boxes);
    EXPECT_EQ(r.hides, 1);
    EXPECT_TRUE(set.hardwareOpen);
    EXPECT_EQ(set.programPath, "C:\\Program Files\\x\\romforgeWin.exe");
  }
}

TEST(CommandLineMode, VectorHoldsTheFirstSwitchTwice) {
  RecordingSet set;
  Start("\"C:\\Program Files\\x\\romforgeWin.exe\" -p 0 a.rom", set);
  EXPECT_EQ(set.words, (std::vector<std::string>{"-p", "-p", "0", "a.rom"}));
}

TEST(CommandLineMode, RefusalsEndWithExitCodeOne) {
  RecordingSet set;
  Outcome tooMany = Start("x.exe -p 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", set);
  EXPECT_EQ(tooMany.out, "too many arguments\n");
  EXPECT_TRUE(tooMany.run.endProcess);
  EXPECT_EQ(tooMany.run.exitCode, 1);
  Outcome noDriver = Start("x.exe -i", set, false);
  EXPECT_EQ(noDriver.out, "cannot load driver\n");
  EXPECT_EQ(noDriver.run.exitCode, 1);
  EXPECT_TRUE(noDriver.boxes.empty());
  HeldElsewhere held;
  Outcome busy = Start("x.exe -p 0 a.rom", set, true, &held);
  EXPECT_EQ(busy.out,
            "cannot open the hardware access: another flasher has it open on this machine; run "
            "this one again when that one has finished\n");
  EXPECT_TRUE(busy.run.endProcess);
  EXPECT_EQ(busy.run.exitCode, 1);
  EXPECT_TRUE(busy.boxes.empty());
  EXPECT_TRUE(set.words.empty()) << "the command set ran";
}

TEST(CommandLineMode, QuietKeepsTheProgressWindowAlone) {
  RecordingSet set;
  EXPECT_EQ(Start("x.exe -p 0 quiet.rom", set).hides, 0);
}

}  // namespace
