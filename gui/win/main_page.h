#pragma once
// The first page of the sheet: the adapters found, the current and the new image, the program
// and save buttons and the machine's facts. Its initialisation readies the whole flasher; in
// the OEM modes it loads the configured image, checks it and programs it on its own.
#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "gui/display_escape.h"
#include "gui/restart_continuation.h"
#include "gui/single_cpu_thread.h"
#include "gui/win/framework/property_sheet.h"
#include "gui/win/message_forms.h"
#include "gui/win/page_system.h"
#include "gui/win/progress.h"

namespace gui {

// The display driver's escape on the screen's device context.
class PageEscape : public DisplayDriverEscape {
 public:
  int32_t Escape(uint32_t escape, const std::vector<uint8_t>& input,
                 std::vector<uint8_t>& output) override;
};

class CBurnwellMain : public ui::PropertyPage, private RebootForms, private CleanupOwner {
 public:
  CBurnwellMain();
  ~CBurnwellMain() override;

  // Power events: the machine may not suspend while the program runs (the sheet routes the
  // message here too).
  LRESULT OnPowerBroadcast(WPARAM event);

  // The flashing values go back and everything the pages hold is released, before every
  // orderly exit and when the sheet closes.
  void RestoreAndCleanup();
  // The owner of the page's message forms: the sheet.
  HWND Owner() const;
  // Shows text in the one-button form; oemMode < 0 uses the configuration's mode.
  INT_PTR ShowOk(const std::string& text, int oemMode = -1);
  // A plain message box owned by the sheet.
  int Box(const std::string& text, const char* caption, UINT type = MB_OK);

  // Program flow.
  void OnProgram();
  std::uint32_t ProgramSelectedAdapter(std::uint8_t adapter, char* message, bool checkOnly);
  void OnAutoProgramTimer(UINT_PTR id);
  // A restart request the system refused: string 21, the clean-up, exit code 1.
  [[noreturn]] void RestartFailed();
  // Save and checksum.
  void OnSaveRom();
  int ReadRomChecksum(std::uint8_t adapter, std::uint32_t length, std::uint32_t* checksum);

  // True when an operation may start: an adapter list exists and nothing runs.
  bool Ready() const;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(int id, int code) override;
  INT_PTR OnMessage(UINT msg, WPARAM wp, LPARAM lp, bool* handled) override;

 private:
  // The start-up steps; false when initialisation ends early (the page stays open).
  bool Initialise();
  bool PowerCheckAtStart();
  // Asks until the power status passes; false when it cannot be read in the general check.
  bool PowerLoop(bool strict);
  void SetCaptions();
  bool BuildRows();
  void ShowSelectedFacts();
  void ShowSystemFacts();
  void LoadConfiguredImage();
  void OnSelectCard(int n);
  void OnLoadImage();
  // Reads path into the file image; false (nothing changed) when it cannot be read or is
  // larger than an image may be.
  bool ReadImageFile(const std::string& path, bool* tooLarge);
  void ShowImageFacts();
  void EnableOperations(bool load, bool program, bool save);
  void SetText(int id, const std::string& text);
  std::string GetText(int id) const;
  bool FindActiveDisplayPciLocation(const sys::DisplayDevice& device, std::uint8_t* bus,
                                    std::uint8_t* dev, std::uint8_t* function);
  // Ends the process after the clean-up.
  [[noreturn]] void CleanExit(int code);
  // What the restart continuation asks of the page.
  void ShowOk(int textId) override;
  bool AskYesNo(int textId) override;
  [[noreturn]] void EndProcess(int code) override;
  void FreeImages() override;
  void DestroyFlashCmd() override;
  void DeleteSingleCpuThread() override;
  void FreeResourceLibrary() override;
  void StepProgress();

  PageEscape escape_;
  CInitialDlg initialDlg_;
  COkDlg okDlg_;
  CPowerDlg powerDlg_;
  CSecondDlg secondDlg_;
  CProgressDlg progressDlg_;
  std::unique_ptr<CSingleCPUThread> singleCpu_;
  std::array<HWND, flashcmd::kMaxAdapters> markers_{};
  std::array<HWND, flashcmd::kMaxAdapters> revisions_{};
  std::array<HWND, flashcmd::kMaxAdapters> deviceIds_{};
  std::array<HWND, flashcmd::kMaxAdapters> flashTypes_{};
  HBITMAP marker_ = nullptr;
  HFONT font_ = nullptr;
  std::string imagePath_;
  int forceChecked_ = 0;  // check box 1019, taken in by UpdateData(true)
  bool cleanedUp_ = false;
  bool initialised_ = false;
};

}  // namespace gui
