#pragma once
// Windows implementations of the services a console program uses besides the engine's set
// (Windows builds only).
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/modules.h"
#include "platform/power.h"
#include "platform/processes.h"
#include "platform/text_files.h"

namespace platform::win32 {

Dialogs& SystemDialogs();
Console& SystemConsole();
Processes& SystemProcesses();
ModuleLoader& SystemModuleLoader();
Power& SystemPower();
TextFiles& SystemTextFiles();

}  // namespace platform::win32
