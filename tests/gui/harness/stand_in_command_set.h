#pragma once
// TEST-ONLY STAND-IN for the command-line flasher's command set, until the command set is
// merged into this build: "-i" lists the simulated adapters, every other command fails with a
// usage line. Never linked into the shipped program.
#include "gui/command_set.h"

namespace harness {

gui::CommandSet& StandInCommandSet();
// Set by the driver once it has seen the progress window; a run waits for it (bounded).
void ProgressSeen();

}  // namespace harness
