#pragma once
// The "seprom" object of a graphics board (docs/sim-machine.md, "Serial-ROM controller"): a
// serial EEPROM/flash chip behind the serial-ROM controller, wired straight to the register
// aperture or behind the bridge chip's 0xA0/0xA4 index/data pair. Throws MachineError.
#include <nlohmann/json_fwd.hpp>

#include "sim/device_kinds.h"

namespace sim {

class GpuBoard;
class SepromController;

void LoadSeprom(GpuBoard& board, const nlohmann::json& entry, const DeviceConfig& config);
// The board's controller, or nullptr.
SepromController* BoardSeprom(GpuBoard& board);

inline constexpr uint32_t kBridgeIndexReg = 0xA0, kBridgeDataReg = 0xA4;

}  // namespace sim
