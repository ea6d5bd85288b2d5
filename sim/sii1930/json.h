#pragma once
// The SiI1930 controller of a graphics board and its two control pads, from the board's
// "sii1930" machine-file object (keys in docs/sim-machine.md, "sii1930"). Throws MachineError
// (sim/json_util.h) naming the key it cannot use.
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "sim/sii1930/controller.h"
#include "sim/sii1930/pin_block.h"

namespace sim {

struct Sii1930Parts {
  std::unique_ptr<Sii1930> controller;
  SiiPinConfig pins;
};

Sii1930Parts Sii1930FromJson(const nlohmann::json& entry, Sii1930::TimeSource now);

}  // namespace sim
