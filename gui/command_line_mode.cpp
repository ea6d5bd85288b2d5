#include "gui/command_line_mode.h"

#include <cstdio>

#include "gui/command_line.h"
#include "hwaccess/hwaccess.h"
#include "platform/services.h"

namespace gui {

CommandLineRun RunCommandLineMode(const std::string& commandLine, const std::string& programPath,
                                  CommandSet* commandSet,
                                  const std::function<void()>& hideProgress) {
  const bool quiet = commandLine.find("quiet") != std::string::npos;
  ParsedCommandLine parsed = ParseCommandLine(commandLine);
  // Batch callers read the exit code: a refused line or a missing driver is no success.
  if (parsed.tooMany) {
    std::printf("too many arguments\n");
    std::fflush(stdout);
    return {true, 1};
  }
  ArgumentVector arguments(parsed);
  if (OpenHardwareAccess() == 0) {
    if (HardwareAccessHeldElsewhere())
      std::printf("%s\n", HardwareAccessHeldElsewhereText());
    else
      std::printf("cannot load driver\n");
    std::fflush(stdout);
    return {true, 1};
  }
  int result = 1;
  std::string message;
  {
    flashcmd::CommandContext ctx;
    ctx.programPath = programPath;
    if (commandSet != nullptr) {
      commandSet->LoadPackage(ctx);
      result = commandSet->Run(ctx, arguments.argc(), arguments.argv());
    } else {
      flashcmd::LogPrintf(ctx, nullptr, "command set not available\n");
    }
    if (!quiet && hideProgress) hideProgress();
    message = flashcmd::GetMessageText(ctx);
    flashcmd::FreeCommandContext(&ctx);
  }
  if (!message.empty())
    platform::Current().desktop->ShowMessageBox(message, "romforgeWin", platform::kMbOk);
  CloseHardwareAccess();
  if (parsed.count() == 0) return {false, 0};
  return {true, result == 0 ? 0 : 1};
}

}  // namespace gui
