#include <cstdlib>
#include <memory>

#include "sim/json_util.h"
#include "sim/machine.h"

namespace sim {
namespace {

std::unique_ptr<Machine>& Installed() {
  static std::unique_ptr<Machine> machine;
  return machine;
}

}  // namespace

bool InstallMachineFromEnvironment(std::string* error) {
  const char* path = std::getenv("ROMFORGE_MACHINE");
  if (!path || !*path) {
    if (error) *error = "ROMFORGE_MACHINE is not set";
    return false;
  }
  std::unique_ptr<Machine> machine;
  try {
    machine = Machine::FromFile(path);
  } catch (const MachineError& e) {
    if (error) *error = e.what();
    return false;
  }
  UninstallMachine();
  Installed() = std::move(machine);
  platform::Install(Installed()->Services());
  return true;
}

void UninstallMachine() {
  if (!Installed()) return;
  platform::Install(platform::Services{});
  Installed().reset();
}

}  // namespace sim
