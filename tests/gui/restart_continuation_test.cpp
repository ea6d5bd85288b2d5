// The restart continuation over the simulated PC: which hardware, registry, escape and restart
// calls each step makes, and the ones it must not make.
#include "gui/restart_continuation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "hwaccess/hwaccess.h"
#include "platform/services.h"
#include "sim/board/gpu_board.h"
#include "sim/machine.h"
#include "support/fake_desktop.h"

namespace {

using platform::RegistryRoot;

constexpr char kDriverKey[] = "SYSTEM\\CurrentControlSet\\Control\\Video\\{A1}\\0000";

// A board behind the VGA root port: registers at 0xC0040000, PLL registers behind the index /
// data pair 0x08 / 0x0C, the fast-write bit in 0xF60, and a PCI Express capability on request.
std::string Board(bool pcie, bool fastWrite, const std::string& extra = "") {
  return std::string(R"({"devices": [{"kind": "gpu", "register_bar": 2,
      "bar_address": {"2": "0xC0040000"},
      "registers": {"0xF60": ")") +
         (fastWrite ? "0x10" : "0xEF") + R"("},
      "index_pairs": [{"index": "0x8", "data": "0xC",
                       "registers": {"13": "0x11", "30": "0x22", "53": "0x10033"}}])" +
         (pcie ? R"(, "capabilities": [{"id": 16, "size": 60}])" : "") + extra + "}]}";
}

// No display adapter: the board's root port does not forward VGA, so the search finds nothing.
const std::string kNoDisplayAdapter = Board(true, true, R"(, "vga_bridge": false)");

class ProgramPath final : public guitest::FakeDesktop {
 public:
  std::string path = "C:\\Program Files\\Zuq Tools\\romforgeWin.exe";
  std::string ModulePath() override { return path; }
};

// The driver's answer to the key query, and what it was asked.
class FakeEscape final : public gui::DisplayDriverEscape {
 public:
  int32_t result = 0;
  std::string path = kDriverKey;
  std::vector<std::vector<uint8_t>> inputs;
  std::vector<uint32_t> codes, outputSizes, outputFirstDwords;
  int32_t Escape(uint32_t code, const std::vector<uint8_t>& input,
                 std::vector<uint8_t>& output) override {
    codes.push_back(code);
    inputs.push_back(input);
    outputSizes.push_back(uint32_t(output.size()));
    outputFirstDwords.push_back(output[0] | output[1] << 8 | output[2] << 16 | output[3] << 24);
    std::copy_n(path.begin(), std::min(path.size(), output.size() - 4), output.begin() + 4);
    return result;
  }
};

// Forms that answer as scripted and record what they showed; EndProcess throws.
struct Ended {
  int code;
};
class Forms final : public gui::RebootForms {
 public:
  bool yes = true;
  int* oemMode = nullptr;
  std::vector<std::string> shown;
  void ShowOk(int id) override {
    shown.push_back("ok " + std::to_string(id) + " mode " +
                    std::to_string(oemMode ? *oemMode : -1));
  }
  bool AskYesNo(int id) override {
    shown.push_back("yes-no " + std::to_string(id));
    return yes;
  }
  [[noreturn]] void EndProcess(int code) override { throw Ended{code}; }
};

class Cleanup final : public gui::CleanupOwner {
 public:
  std::vector<std::string> calls;
  void FreeImages() override { calls.push_back("images"); }
  void DestroyFlashCmd() override { calls.push_back("flashCmd"); }
  void DeleteSingleCpuThread() override { calls.push_back("thread"); }
  void FreeResourceLibrary() override { calls.push_back("library"); }
};

class Restart : public ::testing::Test {
 protected:
  void Start(const std::string& machine, const std::string& extraRegistry = "") {
    Stop();
    std::string json = machine;
    if (!extraRegistry.empty()) json.insert(1, extraRegistry + ",");
    machine_ = sim::Machine::FromJson(json);
    platform::Services s = machine_->Services();
    s.desktop = &desktop_;
    services_.emplace(s);
    SetMmioBase(0);
    // As the program's start does before the page: whether this start continues a flash.
    gui::ReadRunValueAtStart();
    ASSERT_EQ(OpenHardwareAccess(), 1);
    // As start-up does: the register base from the display adapter's BAR 2.
    gui::LocateDisplayAdapter(display_);
    if (display_.found) {
      uint32_t bar = 0;
      PciConfigReadDword(display_.primaryBus, display_.primaryDevFn, 0x18, &bar);
      SetMmioBase(bar & 0xFFFF0000);
    }
    machine_->Log().Clear();
  }
  void Stop() {
    CloseHardwareAccess();
    SetMmioBase(0);
    services_.reset();
    machine_.reset();
    display_ = {};
  }
  void TearDown() override { Stop(); }
  std::vector<std::string> Bus() const {
    std::vector<std::string> out;
    for (const sim::Access& a : machine_->Log().Entries()) out.push_back(sim::ToString(a));
    return out;
  }
  std::vector<std::string> ConfigWrites() const {
    std::vector<std::string> out;
    for (const sim::Access& a : machine_->Log().Entries())
      if (a.kind == sim::AccessKind::kConfigWrite) out.push_back(sim::ToString(a));
    return out;
  }
  uint32_t Pll(uint32_t index) {
    auto* board = machine_->FunctionAs<sim::GpuBoard>({1, 0, 0});
    return board->IndexPairFile(0xC)->Read(index);
  }
  std::optional<uint32_t> Workaround() {
    auto v = platform::Current().registry->QueryValue(RegistryRoot::LocalMachine, kDriverKey,
                                                      "DisableAGPFW", 4);
    if (!v) return std::nullopt;
    return v->data[0] | v->data[1] << 8 | v->data[2] << 16 | uint32_t(v->data[3]) << 24;
  }
  std::optional<std::string> RunValue() {
    auto v = platform::Current().registry->QueryValue(RegistryRoot::LocalMachine, gui::kRunKeyPath,
                                                      "romforgeWin", 65536);
    if (!v) return std::nullopt;
    return platform::RegistryString(*v);
  }

  std::unique_ptr<sim::Machine> machine_;
  ProgramPath desktop_;
  std::optional<platform::ScopedServices> services_;
  gui::DisplayAdapterState display_;
  FakeEscape escape_;
  Forms forms_;
  Cleanup cleanup_;
};

std::string RunValueEntry(const std::string& data) {
  return R"("registry": [{"root": "HKLM", "key": "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
             "name": "romforgeWin", "type": "sz", "data": ")" +
         data + "\"}]";
}

TEST_F(Restart, TheRunValueIsTheQuotedProgramPathAndIsRemovedAgain) {
  Start(Board(false, false));
  gui::AddRunKey();
  EXPECT_EQ(RunValue(), "\"C:\\Program Files\\Zuq Tools\\romforgeWin.exe\"");
  gui::RemoveRunKey();
  EXPECT_EQ(RunValue(), std::nullopt);
  gui::RemoveRunKey();  // nothing there: ignored
  const auto& writes = machine_->RegistryWrites();
  EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                          [](const std::string& w) { return w.rfind("delete", 0) == 0; }),
            1);
}

TEST_F(Restart, StartUpReadsTheRunValueInEveryForm) {
  const std::string longDir = "C:\\" + std::string(140, 'd') + "\\";
  struct Case {
    const char* name;
    std::string data;  // as JSON text
    std::string directory;
  } cases[] = {
      {"quoted, with blanks", "\\\"C:\\\\Program Files\\\\Zuq\\\\romforgeWin.exe\\\"",
       "C:\\Program Files\\Zuq\\"},
      {"unquoted, as older versions wrote it", "C:\\\\romforge\\\\romforgeWin.exe",
       "C:\\romforge\\"},
      {"renamed program", "\\\"D:\\\\x\\\\flash2.exe\\\"", "D:\\x\\"},
      {"a path over 127 characters",
       "\\\"C:\\\\" + std::string(140, 'd') + "\\\\romforgeWin.exe\\\"", longDir},
      {"no backslash: used as it stands", "romforgeWin", "romforgeWin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(Board(false, false), RunValueEntry(c.data));
    EXPECT_EQ(gui::ReadRunValueAtStart(), c.directory);
    EXPECT_TRUE(gui::StartContinuesFromRunValue());
    // Removing the value later does not change what this start was.
    gui::RemoveRunKey();
    EXPECT_TRUE(gui::StartContinuesFromRunValue());
  }
  Start(Board(false, false));
  EXPECT_EQ(gui::ReadRunValueAtStart(), std::nullopt);
  EXPECT_FALSE(gui::StartContinuesFromRunValue());
}

TEST_F(Restart, WithoutADisplayAdapterNothingTouchesTheHostBridgeOrTheDriversKey) {
  Start(kNoDisplayAdapter);
  EXPECT_FALSE(display_.found);
  SetMmioBase(0xC0040000);  // even with a register base left from elsewhere
  gui::SaveDisplayAdapterRegisters(display_);
  gui::DecidePciExpressAtStart(escape_, display_);
  EXPECT_FALSE(gui::IsAgpFastWriteOn(display_));
  EXPECT_EQ(gui::SetDisableAgpFastWrite(escape_, display_, 1), 0);
  display_.pcieAdapter = true;  // as if a caller had decided so: still nothing
  gui::WritePciExpressFlashRegisters(display_);
  int oem = 0;
  EXPECT_EQ(gui::ApplyAgpWorkaround(escape_, display_, false, forms_, oem, true),
            gui::AgpWorkaroundResult::kProgram);
  gui::RestoreAndCleanup(display_, cleanup_);
  EXPECT_EQ(Bus(), std::vector<std::string>{});
  EXPECT_TRUE(escape_.codes.empty());
  EXPECT_TRUE(machine_->RegistryWrites().empty());
  EXPECT_TRUE(forms_.shown.empty());
}

TEST_F(Restart, PciExpressRegistersAreSetForTheFlashAndTheSavedValuesComeBack) {
  Start(Board(true, false));
  ASSERT_TRUE(display_.found);
  gui::SaveDisplayAdapterRegisters(display_);
  EXPECT_EQ(display_.savedPll13, 0x11u);
  EXPECT_EQ(display_.savedPll53, 0x10033u);
  const uint16_t word68 = display_.savedConfigWord68;
  gui::DecidePciExpressAtStart(escape_, display_);
  EXPECT_TRUE(display_.pcieAdapter);
  EXPECT_TRUE(escape_.codes.empty());  // no workaround for PCI Express

  // A clean-up before any flash writes nothing back.
  machine_->Log().Clear();
  gui::RestoreAndCleanup(display_, cleanup_);
  EXPECT_EQ(Bus(), std::vector<std::string>{});

  gui::WritePciExpressFlashRegisters(display_);
  EXPECT_EQ(Pll(13), 0x7EFF8011u);
  EXPECT_EQ(Pll(30), 0x1E022u);
  EXPECT_EQ(Pll(53), 0x33u);
  char flash[64], saved[64];
  std::snprintf(flash, sizeof flash, "config-write 01:00.0+068 w2 = %X", word68 & ~3u);
  std::snprintf(saved, sizeof saved, "config-write 01:00.0+068 w2 = %X", word68);
  EXPECT_EQ(ConfigWrites(), std::vector<std::string>{flash});

  machine_->Log().Clear();
  cleanup_.calls.clear();
  gui::RestoreAndCleanup(display_, cleanup_);
  EXPECT_EQ(Pll(13), 0x11u);
  EXPECT_EQ(Pll(30), 0x22u);
  EXPECT_EQ(Pll(53), 0x10033u);
  EXPECT_EQ(ConfigWrites(), std::vector<std::string>{saved});
  EXPECT_EQ(cleanup_.calls, (std::vector<std::string>{"images", "flashCmd", "thread", "library"}));

  // Closing the sheet afterwards restores nothing twice.
  machine_->Log().Clear();
  gui::RestoreAndCleanup(display_, cleanup_);
  EXPECT_EQ(Bus(), std::vector<std::string>{});
}

TEST_F(Restart, TheWorkaroundValueGoesUnderTheKeyTheDriverNames) {
  struct Case {
    const char* name;
    int32_t result;
    std::string path;
    int expected;
    const char* key;
  } cases[] = {
      {"answered", 0, kDriverKey, 1, kDriverKey},
      {"high half of the result is not looked at", 0x10000, kDriverKey, 1, kDriverKey},
      {"driver refuses", 1, kDriverKey, 0, nullptr},
      {"not answered", -1, "", 0, nullptr},
      {"empty path", 0, "", 0, nullptr},
      {"path filling the whole output: cut at the buffer's end", 0, std::string(1400, 'K'), 1,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(Board(false, true));
    escape_ = FakeEscape{};
    escape_.result = c.result;
    escape_.path = c.path;
    EXPECT_EQ(gui::SetDisableAgpFastWrite(escape_, display_, 1), c.expected);
    ASSERT_EQ(escape_.codes, std::vector<uint32_t>{0x7306});
    EXPECT_EQ(escape_.inputs[0],
              (std::vector<uint8_t>{16, 0, 0, 0, 4, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(escape_.outputSizes[0], 1288u);
    EXPECT_EQ(escape_.outputFirstDwords[0], 1288u);
    if (c.key) {
      EXPECT_EQ(Workaround(), 1u);
    }
    if (c.expected == 0) {
      EXPECT_TRUE(machine_->RegistryWrites().empty());
    }
    if (c.path.size() > 1288) {
      const std::string cut(1283, 'K');
      EXPECT_TRUE(platform::Current().registry->KeyExists(RegistryRoot::LocalMachine, cut));
    }
  }
}

TEST_F(Restart, StartClearsTheWorkaroundOnlyForAnAgpAdapterWithFastWriteOff) {
  struct Case {
    bool pcie, fastWrite;
    bool cleared;
  } cases[] = {{false, false, true}, {false, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pcie) + std::to_string(c.fastWrite));
    Start(Board(c.pcie, c.fastWrite));
    escape_ = FakeEscape{};
    gui::DecidePciExpressAtStart(escape_, display_);
    EXPECT_EQ(display_.pcieAdapter, c.pcie);
    EXPECT_EQ(gui::IsAgpFastWriteOn(display_), !c.pcie && c.fastWrite);
    EXPECT_EQ(Workaround(), c.cleared ? std::optional<uint32_t>(0) : std::nullopt);
  }
}

TEST_F(Restart, PrivilegeErrorsArePrintedAndTheRestartIsAskedForAnyway) {
  struct Case {
    const char* name;
    std::string restart;  // desktop.restart of the machine file
    uint32_t result;
    const char* printed;
    std::vector<std::string> journal;
  } cases[] = {
      {"accepted",
       "{}",
       0,
       "",
       {"restart-open-token", "restart-lookup SeShutdownPrivilege",
        "restart-adjust SeShutdownPrivilege enable", "restart-close-token",
        "restart-request reboot"}},
      {"privilege not held",
       R"({"holds_shutdown_privilege": false})",
       1314,
       "AdjustTokenPrivileges failed: 1300\n",
       {"restart-open-token", "restart-lookup SeShutdownPrivilege",
        "restart-adjust SeShutdownPrivilege enable error 1300", "restart-close-token",
        "restart-request refused 1314"}},
      {"lookup fails",
       R"({"lookup_error": 1313})",
       1314,
       "LookupPrivilegeValue error: 1313\n",
       {"restart-open-token", "restart-lookup SeShutdownPrivilege failed 1313",
        "restart-close-token", "restart-request refused 1314"}},
      {"no token",
       R"({"token_error": 5})",
       1314,
       "",
       {"restart-open-token failed 5", "restart-request refused 1314"}},
      {"the system refuses",
       R"({"restart_error": 1190})",
       1190,
       "",
       {"restart-open-token", "restart-lookup SeShutdownPrivilege",
        "restart-adjust SeShutdownPrivilege enable", "restart-close-token",
        "restart-request refused 1190"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string machine = Board(false, false);
    machine.insert(1, R"("desktop": {"restart": )" + c.restart + "},");
    Start(machine);
    testing::internal::CaptureStdout();
    EXPECT_EQ(gui::RequestSystemRestart(), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(machine_->DesktopCalls(), c.journal);
  }
}

TEST_F(Restart, RebootForChangesByOemModeAndStart) {
  struct Case {
    const char* name;
    int oemMode;
    bool fresh, pcie, yes;
    std::string restart;
    std::vector<std::string> shown;
    int modeAfter;
    std::optional<gui::RebootResult> result;  // nothing: the process ended with code 1
    bool requested;
  } cases[] = {
      {"mode 0, declined",
       0,
       true,
       false,
       false,
       "{}",
       {"yes-no 21"},
       0,
       gui::RebootResult::kDeclined,
       false},
      {"mode 0, accepted", 0, true, false, true, "{}", {"yes-no 21"}, 0, std::nullopt, true},
      {"mode 1, fresh AGP start",
       1,
       true,
       false,
       true,
       "{}",
       {"ok 29 mode 0"},
       0,
       std::nullopt,
       true},
      {"mode 1, continued start",
       1,
       false,
       false,
       true,
       "{}",
       {"ok 30 mode 1"},
       1,
       std::nullopt,
       true},
      {"mode 2, fresh AGP start",
       2,
       true,
       false,
       true,
       "{}",
       {"ok 106 mode 0"},
       0,
       std::nullopt,
       true},
      {"mode 2, PCI Express", 2, true, true, true, "{}", {"ok 107 mode 2"}, 2, std::nullopt, true},
      {"restart refused",
       0,
       true,
       false,
       true,
       R"({"restart_error": 1190})",
       {"yes-no 21"},
       0,
       gui::RebootResult::kRestartFailed,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string machine = Board(false, false);
    machine.insert(1, R"("desktop": {"restart": )" + c.restart + "},");
    Start(machine);
    forms_ = Forms{};
    forms_.yes = c.yes;
    int mode = c.oemMode;
    forms_.oemMode = &mode;
    std::optional<gui::RebootResult> result;
    try {
      result = gui::RebootForChanges(forms_, mode, c.fresh, c.pcie);
    } catch (const Ended& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(forms_.shown, c.shown);
    EXPECT_EQ(mode, c.modeAfter);
    const auto& j = machine_->DesktopCalls();
    EXPECT_EQ(std::count(j.begin(), j.end(), "restart-request reboot"), c.requested ? 1 : 0);
  }
}

TEST_F(Restart, ProgramWorkaroundRestartsOnceAndNeverOnAContinuedStart) {
  struct Case {
    const char* name;
    bool fastWrite, bridge, continued;
    int32_t escapeResult;
    gui::AgpWorkaroundResult result;  // when the process does not end
    bool ends, runValue;
    bool noProgramPath = false;
  } cases[] = {
      {"fast write off", false, false, false, 0, gui::AgpWorkaroundResult::kProgram, false, false},
      {"workaround cannot be set", true, false, false, 1, gui::AgpWorkaroundResult::kFailed, false,
       false},
      {"fresh start: Run value and restart", true, false, false, 0, {}, true, true},
      {"bridge adapter: no restart", true, true, false, 0, gui::AgpWorkaroundResult::kProgram,
       false, false},
      {"continued start: no second restart", true, false, true, 0,
       gui::AgpWorkaroundResult::kProgram, false, false},
      {"no program path: no restart asked for", true, false, false, 0,
       gui::AgpWorkaroundResult::kRestartFailed, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(Board(false, c.fastWrite),
          c.continued ? RunValueEntry("C:\\\\romforge\\\\romforgeWin.exe") : "");
    if (c.continued) {
      ASSERT_TRUE(gui::ReadRunValueAtStart());
      gui::RemoveRunKey();  // the main page's first step
    }
    gui::DecidePciExpressAtStart(escape_, display_);
    escape_ = FakeEscape{};
    escape_.result = c.escapeResult;
    forms_ = Forms{};
    desktop_.path = c.noProgramPath ? "" : ProgramPath().path;
    int mode = 0;
    bool ended = false;
    gui::AgpWorkaroundResult result{};
    try {
      result = gui::ApplyAgpWorkaround(escape_, display_, c.bridge, forms_, mode, !c.continued);
    } catch (const Ended& e) {
      ended = true;
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(ended, c.ends);
    if (!c.ends) {
      EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(RunValue().has_value(), c.runValue);
    if (c.fastWrite && c.escapeResult == 0) {
      EXPECT_EQ(Workaround(), 1u);
    }
    EXPECT_EQ(forms_.shown.empty(), !c.ends);
    const auto& j = machine_->DesktopCalls();
    EXPECT_EQ(std::count(j.begin(), j.end(), "restart-request reboot"), c.ends ? 1 : 0);
  }
}

}  // namespace
