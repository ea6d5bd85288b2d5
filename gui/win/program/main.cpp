// The shipped program: the real system underneath.
#include <windows.h>

#include "gui/flash_command_set.h"
#include "gui/win/app.h"
#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // No library is looked up in the working directory.
  SetDllDirectoryA("");
  platform::win32::InstallServices();
  gui::FlashCommandSet commandSet;
  gui::CZuqBurnwellApp app(&commandSet);
  return app.Run();
}
