// The main page's road from the Program button to a programmed ROM.
#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/device_lists.h"
#include "gui/flasher_config.h"
#include "gui/gui_state.h"
#include "gui/image_texts.h"
#include "gui/program_tables.h"
#include "gui/restart_continuation.h"
#include "gui/win/app.h"
#include "gui/win/main_page.h"
#include "gui/win/page_system.h"
#include "gui/win/res/resource_ids.h"
#include "gui/win/texts.h"
#include "hwaccess/hwaccess.h"
#include "platform/services.h"

namespace gui {
namespace {

using flashcmd::CFlashCmd;

constexpr UINT kStrPowerError = 25, kStrNotice = 100;
constexpr std::uint32_t kEsContinuous = 0x80000000, kEsSystemRequired = 0x1;

// The machine stays awake from the start of a run to its result.
class StayAwake {
 public:
  StayAwake() { sys::SetExecutionState(kEsContinuous | kEsSystemRequired); }
  ~StayAwake() { End(); }
  void End() {
    if (on_) sys::SetExecutionState(kEsContinuous);
    on_ = false;
  }

 private:
  bool on_ = true;
};

}  // namespace

void CBurnwellMain::StepProgress() {
  HWND dialog = progressDlg_.hwnd();
  if (dialog == nullptr) return;
  SendMessageA(progressDlg_.Item(IDC_PROGRESS_BAR), PBM_STEPIT, 0, 0);
  // No input is dispatched during a run; the window is drawn now.
  UpdateWindow(dialog);
}

std::uint32_t CBurnwellMain::ProgramSelectedAdapter(std::uint8_t adapter, char* message,
                                                    bool checkOnly) {
  GuiState& g = Gui();
  auto setMessage = [message](const std::string& text) {
    std::snprintf(message, 256, "%s", text.c_str());
  };
  if (!g.imageLoaded) {
    setMessage(Text(kStringImageNotFound));
    ShowOk(message);
    return flashcmd::kResultInvalidImage;
  }
  CFlashCmd& cmd = *g.flashCmd;
  (void)adapter;
  flashcmd::SelectAdapter(cmd, g.selected);
  UpdateData(true);
  cmd.force = forceChecked_ ? 1 : 0;
  cmd.state = flashcmd::kResultFailed;
  // The engine changes the image it is given (preserved settings, straps): each run starts
  // from the file as it was loaded.
  std::vector<std::uint8_t> image(g.fileImage.begin(), g.fileImage.begin() + g.fileSize);
  image.resize(std::max<std::size_t>(image.size(), 1));
  auto step = [&] {
    flashcmd::ProgramImage(cmd, g.selected, image.data(), g.fileSize);
    StepProgress();
    return cmd.state;
  };
  std::int32_t code = step();
  while (code < 35) {
    const ProgramStep s = ProgramStepFor(code, checkOnly);
    if (s.stepText != nullptr && progressDlg_.hwnd() != nullptr) {
      SetDlgItemTextA(progressDlg_.hwnd(), IDC_PROGRESS_TEXT, s.stepText);
      UpdateWindow(progressDlg_.hwnd());
    }
    if (s.eraseMessage)
      setMessage(EraseStepMessage(cmd.adapters[g.selected].flashName, cmd.settingsPreserved == 1));
    if (s.flashErrorMessage) {
      const std::string text =
          FlashErrorMessage(std::uint32_t(cmd.flash->error), cmd.flash->errorAddress);
      if (!text.empty()) setMessage(text);
    }
    if (s.message != nullptr) setMessage(s.message);
    if (s.printSsids) {
      std::printf("Old SSID: %04X\n", unsigned(cmd.oldSsid));
      std::printf("New SSID: %04X\n", unsigned(cmd.newSsid));
    }
    if (s.printPartNumbers) {
      std::printf("Old P/N: %s\n", g.romText);
      std::printf("New P/N: %s\n", g.newImageText);
    }
    if (s.printLine != nullptr) std::printf("%s", s.printLine);
    if (code == flashcmd::kResultOk && cmd.progress == cmd.workLength)
      std::printf("%X/%Xh bytes verified\n", unsigned(cmd.verifyPosition),
                  unsigned(cmd.workLength));
    if (s.action == StepAction::kReturn) {
      // A check-only run stops before erasing with the ROM unlocked and access open.
      if (RunLeavesRomOpen(code)) {
        flash::CFlash::CloseAccess(*cmd.flash);
        flashcmd::LockRom(cmd, g.selected);
      }
      return std::uint32_t(code);
    }
    if (s.action == StepAction::kLeaveLoop) break;
    code = step();
  }
  if (RunLeavesRomOpen(code)) {
    flash::CFlash::CloseAccess(*cmd.flash);
    flashcmd::LockRom(cmd, g.selected);
  }
  if (const char* text = LeftLoopMessage(code)) setMessage(text);
  return std::uint32_t(code);
}

void CBurnwellMain::OnProgram() {
  GuiState& g = Gui();
  if (!Ready()) return;
  const FlasherConfig& config = Config();
  const bool oem = config.oemMode == 1 || config.oemMode == 2;
  g.busy = true;
  // 1: the PCI Express flashing values.
  WritePciExpressFlashRegisters(g.display);
  // 2: power.
  const bool strict = StrictPowerCheckAtProgram(
      config.oemMode,
      g.display.found && IsPowerCheckedDevice(g.display.primaryBus, g.display.primaryDevFn));
  if (!PowerLoop(strict)) {
    ShowOk(Text(kStrPowerError));
    g.busy = false;
    return;
  }
  // 3.
  if (!singleCpu_) singleCpu_ = std::make_unique<CSingleCPUThread>();
  // 4: the OEM part-number check.
  if (oem && PartNumberCheckRefuses(g.flashCmd->romPartNumber, g.flashCmd->imagePartNumber)) {
    ShowOk(Text(UINT(OemRefusalStringId(config.oemMode))));
    CleanExit(0);
  }
  // 5.
  const flashcmd::AdapterRecord& a = g.flashCmd->adapters[g.selected];
  const std::uint8_t devfn = std::uint8_t(a.device << 3 | a.function);
  if (IsNoticeDeviceList(a.bus, devfn) || IsNoticeDeviceRange(a.bus, devfn))
    ShowOk(Text(kStrNotice), 0);

  // 6: the progress dialog, owned by the sheet.
  StayAwake awake;
  progressDlg_.CreateModeless(Owner());
  HWND bar = progressDlg_.Item(IDC_PROGRESS_BAR);
  KillTimer(progressDlg_.hwnd(), CProgressDlg::kTimerId);
  SendMessageA(bar, PBM_SETPOS, 0, 0);
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageA(bar, PBM_SETSTEP, 10, 0);
  ShowWindow(progressDlg_.hwnd(), SW_SHOWNORMAL);
  StepProgress();

  // 7: the check run. While the engine runs no input is dispatched; the sheet is disabled so
  // that clicks made meanwhile are not taken afterwards.
  char message[256] = {};
  EnableWindow(Owner(), FALSE);
  std::uint32_t code = ProgramSelectedAdapter(g.selected, message, true);
  EnableWindow(Owner(), TRUE);
  if (code != flashcmd::kResultErase) {
    progressDlg_.Destroy();
    awake.End();
    if (oem) {
      ShowOk(Text(UINT(OemCheckRunStringId(std::int32_t(code), config.oemMode))));
      CleanExit(0);
    }
    EnableOperations(true, false, true);
    ShowOk(Text(UINT(CheckRunStringId(std::int32_t(code)))));
    g.busy = false;
    return;
  }

  // 8: the AGP fast-write workaround; a start that continues after its restart never asks
  // again (the driver may ignore the setting, and every start would restart once more).
  StepProgress();
  switch (ApplyAgpWorkaround(escape_, g.display, g.bridgeAdapter, *this, Config().oemMode,
                             freshStart == 1)) {
    case AgpWorkaroundResult::kProgram:
      break;
    case AgpWorkaroundResult::kFailed:
      progressDlg_.Destroy();
      awake.End();
      ShowOk(Text(kTextWorkaroundFailed));
      CleanExit(1);
    case AgpWorkaroundResult::kRestartFailed:
      progressDlg_.Destroy();
      awake.End();
      RestartFailed();
  }

  // 9.
  StepProgress();
  EnableWindow(Item(IDC_PROGRAM), FALSE);
  ShowWindow(progressDlg_.Item(IDC_PROGRESS_TEXT), SW_SHOW);
  UpdateWindow(progressDlg_.hwnd());
  UpdateData(true);

  // 10: the real run.
  std::memset(message, 0, sizeof message);
  EnableWindow(Owner(), FALSE);
  code = ProgramSelectedAdapter(g.selected, message, false);
  EnableWindow(Owner(), TRUE);
  SendMessageA(bar, PBM_SETPOS, 100, 0);
  progressDlg_.Destroy();
  awake.End();

  // 11-12.
  if (code == flashcmd::kResultOk) {
    ShowOk(Text(kStringProgrammed), 1);
    if (gui::RebootForChanges(*this, Config().oemMode, freshStart == 1, g.display.pcieAdapter) ==
        RebootResult::kRestartFailed)
      RestartFailed();
    EnableWindow(Item(IDC_PROGRAM), TRUE);
    g.busy = false;
    return;
  }
  EnableOperations(true, false, true);
  const ResultMessage r = ResultMessageFor(std::int32_t(code), config.oemMode, message);
  if (r.emptyBoxFirst) Box("", "2", MB_OK);
  ShowOk(r.stringId != 0 ? Text(UINT(r.stringId)) : std::string(message));
  if (oem && ResultEndsOemRun(std::int32_t(code))) CleanExit(0);
  g.busy = false;
}

void CBurnwellMain::RestartFailed() {
  // The Run value stays: a restart by hand still continues the flash.
  ShowOk(Text(kTextRebootPrompt));
  CleanExit(1);
}

void CBurnwellMain::OnAutoProgramTimer(UINT_PTR id) {
  if (id != 1) return;
  GuiState& g = Gui();
  KillTimer(hwnd(), 1);
  ExtractBiosVersion(g.fileImage.data(), g.fileSize, g.newImageText);
  SetDlgItemTextA(hwnd(), IDC_VBIOS_NEW_PN, g.newImageText);
  EnableOperations(false, false, false);
  platform::Current().clock->SleepMs(1700);
  OnProgram();
}

}  // namespace gui
