#pragma once
// The simulated PC the Linux program runs on: the machine file named by ROMFORGE_MACHINE, else
// a demo machine kept in the user's state directory, created on first use.
#include <filesystem>
#include <memory>
#include <string>

#include "sim/machine.h"

namespace romforge {

// The state directory's romforge folder: $XDG_STATE_HOME/romforge, else
// ~/.local/state/romforge; empty when neither variable is set.
std::filesystem::path DemoDirectory();
// Writes the demo machine's description and chip contents into `directory` unless its
// machine file is already there (the chips keep what earlier runs wrote). Returns the
// machine file; throws std::runtime_error when the folder cannot be written.
std::filesystem::path EnsureDemoMachine(const std::filesystem::path& directory);

struct SimulatedPc {
  std::unique_ptr<sim::Machine> machine;
  std::filesystem::path description;
};
// The machine of ROMFORGE_MACHINE or the demo machine; on failure machine is null and `error`
// says why.
SimulatedPc LoadSimulatedPc(std::string& error, bool allowDemo);

}  // namespace romforge
