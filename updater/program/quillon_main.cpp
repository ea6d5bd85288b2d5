// Quillon.exe: the board updater's entry over the system's services.
#include "platform/win32.h"
#include "platform/win32_programs.h"
#include "updater/quillon.h"

namespace {

// The program's application object: nothing of its own to set up beyond the system services.
bool InitApplication() {
  return true;
}

}  // namespace

int main() {
  auto& console = platform::win32::SystemConsole();
  if (!InitApplication()) {
    console.Err("Fatal Error: MFC initialization failed\n");
    return 1;
  }
  platform::Services services = platform::win32::SystemServices();
  updater::StdFiles files;
  updater::Host host{platform::win32::SystemDialogs(),
                     console,
                     platform::win32::SystemProcesses(),
                     platform::win32::SystemModuleLoader(),
                     platform::win32::SystemPower(),
                     *services.clock,
                     files,
                     platform::win32::SystemTextFiles()};
  updater::Quillon quillon(host);
  return quillon.Run();
}
