#pragma once
// A scenario written as steps in its expect file ("steps" lines), played against the pages:
// reading them into the journal, clicking, answering forms, boxes and file dialogs.
#include <string>
#include <vector>

namespace harness {

// Plays the steps; a step that cannot be done fails the scenario (journal "driver-failed").
void PlaySteps(const std::vector<std::string>& steps);

}  // namespace harness
