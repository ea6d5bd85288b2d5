// The shipped program: the real system underneath.
#include <windows.h>

#include "gui/win/app.h"
#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // No library is looked up in the working directory.
  SetDllDirectoryA("");
  platform::win32::InstallServices();
  // The command set joins here once the command-line flasher's run object is part of the build.
  gui::CZuqBurnwellApp app(nullptr);
  return app.Run();
}
