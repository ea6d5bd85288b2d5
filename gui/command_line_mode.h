#pragma once
// Command-line mode: the switches of the command line (or the appended package) run through
// the command set once, the collected text is shown, and the process ends or goes on into the
// dialog program.
#include <functional>
#include <string>

#include "gui/command_set.h"

namespace gui {

struct CommandLineRun {
  bool endProcess = false;
  int exitCode = 0;
};

// commandLine: the process's command line; programPath: the program file (from the module,
// never from the command line). hideProgress hides the progress window (unless "quiet").
CommandLineRun RunCommandLineMode(const std::string& commandLine, const std::string& programPath,
                                  CommandSet* commandSet,
                                  const std::function<void()>& hideProgress);

}  // namespace gui
