#pragma once
// Reads the machine file's "desktop" block into the simulated desktop's models.
#include <nlohmann/json.hpp>

#include "sim/machine_impl.h"

namespace sim {

// Throws MachineError for an unusable block; a missing block gives the defaults.
void BuildDesktop(const nlohmann::json& root, Machine::Impl& m);

}  // namespace sim
