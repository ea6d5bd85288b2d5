#include "gui/win/app.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <htmlhelp.h>

#include <cstdio>
#include <cstdlib>

#include "gui/command_line.h"
#include "gui/command_line_mode.h"
#include "gui/restart_continuation.h"
#include "gui/win/opencl_library.h"
#include "gui/win/sheet.h"
#include "gui/win/texts.h"
#include "hwaccess/hwaccess.h"
#include "platform/services.h"

namespace gui {

int freshStart = 1;
int commandLineActive = 0;
int hardwareOpenResult = 0;

namespace {
CZuqBurnwellApp* running = nullptr;
constexpr char kMutexName[] = "romforgeWin_Dlg_MUTEX";
constexpr int kResourceRetries = 5;
constexpr UINT kCriticalFileMissing = 7;
}  // namespace

FlasherConfig& Config() {
  static FlasherConfig config;
  return config;
}

void EndProcess(int code) {
  if (running != nullptr) running->EndProcess(code);
  std::fflush(stdout);
  std::exit(code);
}

void FreeResourceLibrary() {
  if (running != nullptr) running->FreeTexts();
}

int CZuqBurnwellApp::Run() {
  running = this;
  InitInstance();
  const int code = ExitInstance();
  running = nullptr;
  return code;
}

void CZuqBurnwellApp::FreeTexts() {
  resourceLibrary_.Free();
  SetResourceModule(nullptr);
}

void CZuqBurnwellApp::EndProcess(int code) {
  if (progressThread_) progressThread_->Stop();
  std::fflush(stdout);
  std::exit(code);
}

bool CZuqBurnwellApp::InitInstance() {
  platform::Desktop& desktop = *platform::Current().desktop;
  platform::Clock& clock = *platform::Current().clock;
  if (!desktop.CreateInstanceMutex(kMutexName)) EndProcess(1);
  mutexHeld_ = true;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  const std::string programPath = desktop.ModulePath();
  const std::string programDirectory = DirectoryOf(programPath);
  ReadConfigFileBeside(Config(), programPath);
  for (int tries = 0; resourceLibrary_.LoadResourceDll(programDirectory, "ZuqBurnwell") == nullptr;
       ++tries) {
    if (tries == kResourceRetries) break;
    clock.SleepMs(1000);
  }
  if (resourceLibrary_.handle() == nullptr) resourceLibrary_.LoadFallback(programDirectory);
  if (resourceLibrary_.handle() == nullptr) {
    desktop.ShowMessageBox("Resources files missing", "Error", platform::kMbOk);
    EndProcess(1);
  }
  SetResourceModule(static_cast<HINSTANCE>(resourceLibrary_.handle()));

  openCl_ = std::make_unique<OpenClWakeup>(LoadOpenCL());
  openCl_->WakeGpus();

  commandLineText_ = desktop.CommandLine();
  const ParsedCommandLine parsed = ParseCommandLine(commandLineText_);
  bool packageValid = false;
  if (commandSet_ != nullptr) {
    flashcmd::CommandContext probe;
    probe.programPath = programPath;
    packageValid = commandSet_->LoadPackage(probe);
    flashcmd::FreeCommandContext(&probe);
  }
  if (parsed.count() > 0 || parsed.tooMany || packageValid) {
    if (commandLineText_.find("quiet") == std::string::npos) {
      progressThread_ = std::make_unique<CUIThread>();
      progressThread_->Start();
    }
    commandLineActive = 1;
    RunCommandLineMode();
    commandLineActive = 0;
  }

  hardwareOpenResult = OpenHardwareAccess();
  if (hardwareOpenResult != 0) {
    CloseHardwareAccess();
    clock.SleepMs(200);
    hardwareOpenResult = OpenHardwareAccess();
  }
  // Another flasher has the hardware: this one ends before touching it.
  if (hardwareOpenResult == 0 && HardwareAccessHeldElsewhere()) {
    desktop.ShowMessageBox(HardwareAccessHeldElsewhereText(), "romforgeWin", platform::kMbOk);
    EndProcess(1);
  }
  if (hardwareOpenResult == 0) {
    startupMessage_.text = Text(kCriticalFileMissing);
    startupMessage_.oemMode = Config().oemMode;
    startupMessage_.DoModal();
    return false;
  }

  // Only a location the search gave back: an adapter that decodes nothing is reported
  // without one, and 0:0.0 would be the host bridge.
  DisplayAdapterState display;
  LocateDisplayAdapter(display);
  if (display.found) {
    uint32_t bar = 0;
    PciConfigReadDword(display.primaryBus, display.primaryDevFn, 0x18, &bar);
    SetMmioBase(bar & 0xFFFF0000);
  }

  desktop.SetRealtimePriority();
  freshStart = 1;
  if (std::optional<std::string> directory = ReadRunValueAtStart()) {
    clock.SleepMs(2000);
    if (desktop.ChangeDirectory(*directory)) freshStart = 0;
  }

  CZuqBurnwellDlg sheet;
  sheet.flags() |= PSH_NOAPPLYNOW;
  sheet.DoModal();
  return false;
}

void CZuqBurnwellApp::RunCommandLineMode() {
  CUIThread* progress = progressThread_.get();
  CommandLineRun run =
      gui::RunCommandLineMode(commandLineText_, platform::Current().desktop->ModulePath(),
                              commandSet_, [progress] { HideProgressWindow(progress); });
  if (run.endProcess) EndProcess(run.exitCode);
}

int CZuqBurnwellApp::ExitInstance() {
  CloseHardwareAccess();
  if (mutexHeld_) platform::Current().desktop->ReleaseInstanceMutex();
  mutexHeld_ = false;
  if (openCl_) openCl_->ShutdownOpenCL();
  FreeTexts();
  if (progressThread_) progressThread_->Stop();
  return 0;
}

void CZuqBurnwellApp::OpenHelpFile() {
  std::string path = platform::Current().desktop->ModulePath();
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos) path = path.substr(0, dot + 1) + "chm";
  HtmlHelpA(GetDesktopWindow(), path.c_str(), HH_DISPLAY_TOPIC, 0);
}

}  // namespace gui
