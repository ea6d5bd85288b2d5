/*
 * Builds a chip and its serial-ROM controller from one JSON object and hangs both on a graphics
 * board. The chip goes first, because the controller is constructed with a reference to the chip
 * the board then holds. The board owns the controller as its ROM window device, while a BlockRef
 * makes the same object answer register accesses, directly or behind the index/data pair. The
 * lookup function finds the controller again through that ROM device slot.
 */
#include "sim/board/seprom_json.h"

#include <nlohmann/json.hpp>
#include <string>

#include "sim/board/gpu_board.h"
#include "sim/json_util.h"
#include "sim/register_block.h"
#include "sim/seprom/controller.h"
#include "sim/spi/json.h"
#include "sim/virtual_clock.h"

namespace sim {

void LoadSeprom(GpuBoard& board, const nlohmann::json& entry, const DeviceConfig& config) {
  if (!entry.is_object()) throw MachineError("seprom: expected an object");
  RequireKnownKeys(entry, {"wiring", "chip", "reference_clock_hz", "cntl1", "busy_stuck"},
                   "gpu.seprom");
  const std::string wiring = GetString(entry, "wiring", "direct");
  if (wiring != "direct" && wiring != "bridge")
    throw MachineError("seprom.wiring: expected direct or bridge, not \"" + wiring + "\"");
  const bool bridge = wiring == "bridge";
  if (!entry.contains("chip")) throw MachineError("seprom.chip: required");
  if (bridge && entry["chip"].is_object() && entry["chip"].contains("write_protect"))
    throw MachineError("seprom.chip.write_protect: behind the bridge, index 0x30 bit 7 drives WP#");
  // The chip's time callback captures this reference, so the machine's clock has to outlive the
  // chip.
  VirtualClock& clock = config.machine.clock;
  try {
    board.AttachSpiChip(SpiFlashChipFromJson(entry["chip"], config.machine.directory,
                                             [&clock] { return clock.NowNs(); }));
  } catch (const MachineError& x) {
    throw MachineError(std::string("gpu.seprom.chip: ") + x.what());
  }
  const uint64_t reference = GetU64(entry, "reference_clock_hz", 100000000);
  if (reference == 0 || reference > 1000000000)
    throw MachineError("seprom.reference_clock_hz: 1 to 1000000000");
  const uint32_t cntl1 = ToU32(entry.value("cntl1", nlohmann::json(0x09000400)), "seprom.cntl1");
  auto controller =
      std::make_unique<SepromController>(*board.SpiChip(), &clock, bridge, reference, cntl1);
  controller->Knobs().busyStuck = GetBool(entry, "busy_stuck", false);
  // The controller is owned as the board's ROM window device; its registers are listed too.
  SepromController& c = *controller;
  // The move empties `controller`, hence the reference taken above. GpuBoard declares its ROM
  // device before the block lists, so the BlockRef goes before the object it refers to.
  board.AttachRomDevice(std::move(controller));
  if (bridge) {
    // AddIndirectBlock needs an existing pair; one that is already there is shared, not added
    // twice.
    if (!board.IndexPairFile(kBridgeDataReg)) board.AddIndexPair(kBridgeIndexReg, kBridgeDataReg);
    board.AddIndirectBlock(kBridgeDataReg, std::make_unique<BlockRef>(c));
  } else {
    board.AddBlock(std::make_unique<BlockRef>(c));
  }
}

SepromController* BoardSeprom(GpuBoard& board) {
  // The cast yields nullptr both for a board without a ROM device and for one whose device is of
  // another type.
  return dynamic_cast<SepromController*>(board.RomDevice());
}

}  // namespace sim
