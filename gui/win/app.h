#pragma once
// The application object: decides at start between command-line mode and the dialog program,
// prepares hardware access and the texts, and owns the process-wide resources until exit.
#include <memory>
#include <string>

#include "gui/command_set.h"
#include "gui/flasher_config.h"
#include "gui/opencl_wakeup.h"
#include "gui/resource_library.h"
#include "gui/win/message_forms.h"
#include "gui/win/progress.h"

namespace gui {

// Read by the main page: 1 unless this start continues after a restart.
extern int freshStart;
extern int commandLineActive;
extern int hardwareOpenResult;

// The configuration file's values, read at start.
FlasherConfig& Config();
// Ends the process as the application does on every exit: output flushed, its threads joined.
[[noreturn]] void EndProcess(int code);
// Frees the satellite text library (once, whoever asks first).
void FreeResourceLibrary();

class CZuqBurnwellApp {
 public:
  explicit CZuqBurnwellApp(CommandSet* commandSet) : commandSet_(commandSet) {}
  virtual ~CZuqBurnwellApp() = default;
  // The program's whole run; its exit code unless a path ends the process itself.
  int Run();

  virtual bool InitInstance();
  virtual int ExitInstance();
  virtual void OpenHelpFile();
  virtual void RunCommandLineMode();

  // Ends the process after stopping the progress thread, so no thread outlives its window.
  [[noreturn]] void EndProcess(int code);
  void FreeTexts();

 private:
  CommandSet* commandSet_;
  COkDlg startupMessage_;
  bool mutexHeld_ = false;
  ResourceLibrary resourceLibrary_;
  std::unique_ptr<OpenClWakeup> openCl_;
  std::string commandLineText_;
  std::unique_ptr<CUIThread> progressThread_;
};

}  // namespace gui
