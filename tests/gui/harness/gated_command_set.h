#pragma once
// The test build's command set: the program's own, held back (bounded) until the driver has
// seen the progress window, which a quick run would otherwise hide before it is looked at.
#include "gui/command_set.h"

namespace harness {

gui::CommandSet& GatedCommandSet();
// Set by the driver once it has seen the progress window.
void ProgressSeen();

}  // namespace harness
