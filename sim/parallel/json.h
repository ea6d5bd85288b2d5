#pragma once
// Building a board's parallel flash and its wiring from the "parallel" object of a machine file
// (keys in docs/sim-machine.md, "Parallel flash"). Throws MachineError (sim/json_util.h) for an
// object it cannot use, naming the key.
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "sim/parallel/rom_socket.h"

namespace sim {

// `directory` is where a relative "contents" path is found (the machine file's folder).
std::unique_ptr<ParallelRomSocket> ParallelRomFromJson(const nlohmann::json& entry,
                                                       const std::filesystem::path& directory,
                                                       ParallelFlashChip::TimeSource now);

}  // namespace sim
