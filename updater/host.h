#pragma once
// Everything the updater reaches outside its own memory, handed in by the program's entry (the
// system's services) or by a test (journaling ones).
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/modules.h"
#include "platform/power.h"
#include "platform/processes.h"
#include "platform/text_files.h"
#include "updater/files.h"

namespace updater {

struct Host {
  platform::Dialogs& dialogs;
  platform::Console& console;
  platform::Processes& processes;
  platform::ModuleLoader& modules;
  platform::Power& power;
  platform::Clock& clock;
  Files& files;
  platform::TextFiles& text;
};

// Thrown where a step ends the program after its box; the entry turns it into the exit code.
struct ProgramEnd {
  int exitCode;
};

}  // namespace updater
