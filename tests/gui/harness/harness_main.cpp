// The test build of romforgeWin: the same application over the simulated PC, with the desktop
// calls journalled and a driver thread that plays one scenario against the real windows.
//
// Environment: ROMFORGE_MACHINE (machine file), ROMFORGE_SCENARIO, ROMFORGE_JOURNAL (file),
// ROMFORGE_ARTIFACTS (folder for window trees and screenshots).
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gated_command_set.h"
#include "gui/resource_library.h"
#include "gui/win/app.h"
#include "gui/win/message_forms.h"
#include "gui/win/res/resource_ids.h"
#include "gui/win/texts.h"
#include "hwaccess/hwaccess.h"
#include "journal.h"
#include "page_steps.h"
#include "platform/win32.h"
#include "sim/board/gpu_board.h"
#include "sim/machine.h"
#include "sim/machine_file_lock.h"
#include "sim/spi/flash_chip.h"
#include "window_driver.h"

namespace {

using namespace harness;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void Artifacts(HWND window, const std::string& name) {
  const std::string dir = Env("ROMFORGE_ARTIFACTS");
  if (dir.empty() || window == nullptr) return;
  if (FILE* f = std::fopen((dir + "/" + name + ".tree.txt").c_str(), "w")) {
    std::fputs(WindowTree(window).c_str(), f);
    std::fclose(f);
  }
  SaveScreenshot(window, dir + "/" + name + ".bmp");
}

// Fails the scenario: the journal says where, the process ends with a code no path uses.
[[noreturn]] void Fail(const std::string& what) {
  Journal("driver-failed " + what);
  std::fflush(stdout);
  ExitProcess(99);
}

HWND Need(HWND w, const std::string& what) {
  if (w == nullptr) Fail("no " + what);
  return w;
}

// The display adapter's registers (PLL index and data, fast write): without a display adapter
// the register base is 0, so an access there lands at these physical addresses.
bool DisplayRegisterAccess(const sim::Access& a) {
  const bool memory = a.kind == sim::AccessKind::kMemoryRead ||
                      a.kind == sim::AccessKind::kMemoryWrite ||
                      a.kind == sim::AccessKind::kViewRead || a.kind == sim::AccessKind::kViewWrite;
  return memory && (a.address == 0x08 || a.address == 0x0C || a.address == 0xF60);
}

// What the end-of-run journal reads from the machine's log; the rest of a run's bus requests
// (a whole chip's worth when programming) stay out of it.
bool JournalReads(const sim::Access& a) {
  return a.kind == sim::AccessKind::kConfigRead || a.kind == sim::AccessKind::kConfigWrite ||
         DisplayRegisterAccess(a);
}

int TabCount(HWND sheet) {
  HWND tabs = Need(FindChild(sheet, WC_TABCONTROLA, -1), "tab control");
  return int(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
}

std::string TabText(HWND sheet, int index) {
  HWND tabs = Need(FindChild(sheet, WC_TABCONTROLA, -1), "tab control");
  char text[64] = {};
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  DWORD_PTR r = 0;
  SendMessageTimeoutA(tabs, TCM_GETITEMA, WPARAM(index), reinterpret_cast<LPARAM>(&item),
                      SMTO_ABORTIFHUNG, 2000, &r);
  return text;
}

bool WaitForTabs(HWND sheet, int count) {
  for (int i = 0; i < 500; ++i) {
    if (TabCount(sheet) == count) return true;
    Sleep(20);
  }
  return false;
}

HWND Sheet() {
  for (int i = 0; i < 750; ++i) {
    HWND w = WaitForTopLevel("#32770", "romforgeWin", 20);
    if (w && FindChild(w, WC_TABCONTROLA, -1)) return w;
  }
  Fail("sheet");
}

// A message box: its caption and text into the journal, then OK.
void AnswerMessageBox(const char* caption, const std::string& name) {
  HWND box = Need(WaitForTopLevel("#32770", caption), std::string("message box ") + caption);
  Journal("seen-box caption=\"" + Text(box) + "\" text=\"" + Text(FindChild(box, "Static", 65535)) +
          "\"");
  Artifacts(box, name);
  PostCommand(box, IDOK);
}

void SheetScenario() {
  HWND sheet = Sheet();
  Artifacts(sheet, "sheet");
  Journal("tabs " + std::to_string(TabCount(sheet)) + " first=\"" + TabText(sheet, 0) + "\"");
  PostMessageA(sheet, WM_SYSKEYDOWN, VK_F6, 0x20000000);
  if (!WaitForTabs(sheet, 2)) Fail("second tab");
  Journal("alt-f6 tabs 2 second=\"" + TabText(sheet, 1) + "\"");
  Artifacts(sheet, "sheet-advanced");
  PostMessageA(sheet, WM_SYSKEYDOWN, VK_F6, 0x20000000);
  if (!WaitForTabs(sheet, 1)) Fail("second tab removed");
  Journal("alt-f6 tabs 1");
  PostMessageA(sheet, WM_SYSCOMMAND, 16, 0);
  HWND about = Need(WaitForTopLevel("#32770", "About romforgeWin"), "About box");
  Artifacts(about, "about");
  Journal("about \"" + Text(FindChild(about, "Static", 1090)) + "\"");
  PostCommand(about, IDOK);
  if (!WaitUntilGone(about)) Fail("About box closing");
  PostMessageA(sheet, WM_CLOSE, 0, 0);
}

void SecondInstanceScenario() {
  HWND sheet = Sheet();
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string line = GetCommandLineA();
  SetEnvironmentVariableA("ROMFORGE_SCENARIO", "none");
  SetEnvironmentVariableA("ROMFORGE_JOURNAL", (Env("ROMFORGE_JOURNAL") + ".second").c_str());
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    Fail("second start");
  if (WaitForSingleObject(pi.hProcess, kTimeoutMs) != WAIT_OBJECT_0) Fail("second instance ending");
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  Journal("second-instance exit=" + std::to_string(code));
  PostMessageA(sheet, WM_CLOSE, 0, 0);
}

void CommandLineScenario() {
  if (std::string(GetCommandLineA()).find("quiet") == std::string::npos) {
    HWND progress = Need(WaitForTopLevel("#32770", "romforgeWin"), "progress window");
    Need(FindChild(progress, PROGRESS_CLASSA, 1085), "progress bar");
    Journal("progress shown");
    Artifacts(progress, "progress");
    ProgressSeen();
    if (!WaitUntilHidden(progress)) Fail("progress window hiding");
    Journal("progress hidden");
  }
  AnswerMessageBox("romforgeWin", "command-line-box");
}

// The four message forms shown one after another on the main thread while the driver reads
// each and presses a button; what it saw and what DoModal returned go to the journal.
void ShowForm(gui::MessageForm& form, const char* name, int textId, int press) {
  std::thread reader([&] {
    HWND w = Need(WaitForTopLevel("#32770", "romforgeWin Utility"), name);
    HWND cancel = GetDlgItem(w, IDCANCEL);
    Journal(std::string(name) + " text=\"" + Text(GetDlgItem(w, textId)) + "\" ok=\"" +
            Text(GetDlgItem(w, IDOK)) + "\" cancel=\"" +
            (IsWindowVisible(cancel) ? Text(cancel) : "(hidden)") + "\"");
    Artifacts(w, name);
    PostCommand(w, press);
  });
  const INT_PTR r = form.DoModal();
  reader.join();
  Journal(std::string(name) + " result=" + std::to_string(r));
}

int FormsScenario() {
  gui::ResourceLibrary library;
  std::string dir = gui::DirectoryOf(platform::Current().desktop->ModulePath());
  if (library.LoadResourceDll(dir, "ZuqBurnwell") == nullptr) Fail("texts library");
  gui::SetResourceModule(static_cast<HINSTANCE>(library.handle()));
  gui::COkDlg plain(0), oem1(1), oem2(2);
  plain.text = oem1.text = oem2.text = "done";
  ShowForm(plain, "ok-form-0", IDC_OK_TEXT, IDOK);
  ShowForm(oem1, "ok-form-1", IDC_OK_TEXT, IDOK);
  ShowForm(oem2, "ok-form-2", IDC_OK_TEXT, IDOK);
  gui::CPowerDlg power;
  power.text = "ignored";
  ShowForm(power, "power-form", IDC_POWER_TEXT, IDCANCEL);
  gui::CInitialDlg initial;
  initial.text = "question";
  ShowForm(initial, "initial-form", IDC_INITIAL_TEXT, IDCANCEL);
  gui::CSecondDlg second;
  second.text = "go on?";
  ShowForm(second, "second-form", IDC_SECOND_TEXT, IDOK);
  gui::SetResourceModule(nullptr);
  library.Free();
  return 0;
}

void Drive(const std::string& scenario) {
  if (scenario == "steps") {
    std::vector<std::string> steps;
    std::string all = Env("ROMFORGE_STEPS"), one;
    for (char c : all) {
      if (c == '|') {
        steps.push_back(one);
        one.clear();
      } else {
        one += c;
      }
    }
    if (!one.empty()) steps.push_back(one);
    PlaySteps(steps);
  } else if (scenario == "sheet")
    SheetScenario();
  else if (scenario == "second-instance")
    SecondInstanceScenario();
  else if (scenario == "command-line")
    CommandLineScenario();
  else if (scenario == "package") {
    // A package run goes on into the dialog program.
    CommandLineScenario();
    HWND sheet = Sheet();
    Journal("tabs " + std::to_string(TabCount(sheet)) + " first=\"" + TabText(sheet, 0) + "\"");
    PostMessageA(sheet, WM_CLOSE, 0, 0);
  } else if (scenario == "resources-missing")
    AnswerMessageBox("Error", "resources-missing");
  else if (scenario == "access-held")
    AnswerMessageBox("romforgeWin", "access-held");
  else if (scenario == "critical-file") {
    HWND form = Need(WaitForTopLevel("#32770", "romforgeWin Utility"), "start-up message");
    Journal("seen-form text=\"" + Text(FindChild(form, "Static", 1057)) + "\" ok=\"" +
            Text(FindChild(form, "Button", IDOK)) + "\"");
    Artifacts(form, "critical-file");
    PostCommand(form, IDOK);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  SetDllDirectoryA("");
  OpenJournal(Env("ROMFORGE_JOURNAL"));
  static std::unique_ptr<sim::Machine> machine;
  try {
    machine = sim::Machine::FromFile(Env("ROMFORGE_MACHINE"));
  } catch (const std::exception& e) {
    std::printf("machine: %s\n", e.what());
    return 98;
  }
  machine->Log().SetFilter(JournalReads);
  platform::Services services = machine->Services();
  services.desktop = &JournalledDesktop(*platform::win32::SystemServices().desktop);
  // The simulated desktop's calls go into the journal as they happen; a machine may ask for
  // the real file dialogs, which are then journalled alike.
  machine->SetDesktopJournalSink([](const std::string& line) { Journal(line); });
  machine->OfferSystemFileDialogs(*platform::win32::SystemServices().fileDialogs);
  platform::Install(services);
  static const std::thread::id mainThread = std::this_thread::get_id();
  // What the run left on the simulated PC, whichever way the process ends.
  std::atexit([] {
    Journal("mmio-base " + std::to_string(GetMmioBase()));
    // The boards' SPI status registers as the run left them (locked or not).
    for (uint8_t bus = 1; bus < 8; ++bus) {
      auto* board = machine->FunctionAs<sim::GpuBoard>({bus, 0, 0});
      if (board == nullptr || board->SpiChip() == nullptr) continue;
      char line[48];
      std::snprintf(line, sizeof line, "spi-status %02x:00.0 0x%02X", unsigned(bus),
                    unsigned(board->SpiChip()->Status()));
      Journal(line);
    }
    Journal("screen-dcs-held " + std::to_string(machine->HeldScreenDcs()));
    char state[48];
    std::snprintf(state, sizeof state, "execution-state-at-exit 0x%x",
                  unsigned(machine->ExecutionState(mainThread)));
    Journal(state);
    for (const std::string& w : machine->RegistryWrites()) Journal("registry " + w);
    // An entry pushed out of the log would let the checks below pass without looking.
    Journal("access-log-dropped " + std::to_string(machine->Log().Dropped()));
    for (const sim::Access& a : machine->Log().Entries()) {
      if (DisplayRegisterAccess(a)) {
        char line[48];
        std::snprintf(line, sizeof line, "register-access 0x%llX",
                      static_cast<unsigned long long>(a.address));
        Journal(line);
      }
      // The adapter's PCI Express word 0x68.
      const bool config =
          a.kind == sim::AccessKind::kConfigRead || a.kind == sim::AccessKind::kConfigWrite;
      if (config && (a.address & 0xFFF) == 0x68) {
        char line[64];
        std::snprintf(line, sizeof line, "config-%s %02x:%02x.%x+0x68",
                      a.kind == sim::AccessKind::kConfigRead ? "read" : "write",
                      unsigned(a.address >> 20 & 0xFF), unsigned(a.address >> 15 & 31),
                      unsigned(a.address >> 12 & 7));
        Journal(line);
      }
      // The register-base read of start-up: configuration dword 0x18 of the adapter.
      if (a.kind != sim::AccessKind::kConfigRead || (a.address & 0xFFF) != 0x18) continue;
      char line[64];
      std::snprintf(line, sizeof line, "config-read %02x:%02x.%x+0x18/%u",
                    unsigned(a.address >> 20 & 0xFF), unsigned(a.address >> 15 & 31),
                    unsigned(a.address >> 12 & 7), a.width);
      Journal(line);
    }
    // A chip file the run could not write back: what it programmed is lost, whatever the run
    // reported.
    const std::vector<std::filesystem::path> lost = machine->Flush();
    for (const std::filesystem::path& file : lost) {
      std::fprintf(stderr, "romforgeWin: cannot write back %s; it keeps what it held before\n",
                   file.string().c_str());
      Journal("write-back-failed " + file.string());
    }
    if (!lost.empty()) {
      std::fflush(nullptr);
      std::_Exit(1);
    }
  });

  const std::string scenario = Env("ROMFORGE_SCENARIO");
  if (scenario == "forms") {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    return FormsScenario();
  }
  // Another holder of the machine's hardware access lock, as a second flasher would be.
  static sim::MachineFileLock otherFlasher(Env("ROMFORGE_MACHINE"));
  if (scenario == "access-held" && !otherFlasher.TryAcquire()) Fail("lock of the machine");
  std::thread driver;
  if (!scenario.empty() && scenario != "none") driver = std::thread(Drive, scenario);
  gui::CZuqBurnwellApp app(&GatedCommandSet());
  const int code = app.Run();
  if (driver.joinable()) driver.join();
  Journal("exit " + std::to_string(code));
  return code;
}
