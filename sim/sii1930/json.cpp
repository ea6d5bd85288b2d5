/*
 * Turns a JSON object into a configured controller and a pin layout, throwing on unknown keys and
 * unusable values. Timings are read first because the constructor takes them, faults are then set
 * on the finished controller, and the pins go back as plain data for the caller to wire up.
 */
#include "sim/sii1930/json.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "sim/json_util.h"

namespace sim {
namespace {

constexpr uint8_t kCommands[] = {0x81, 0x82, 0x07, 0x0B};

SiiPinConfig PinsFromJson(const nlohmann::json& p) {
  if (!p.is_object()) throw MachineError("sii1930.pins: expected an object");
  RequireKnownKeys(p, {"set", "reset", "program", "output"}, "sii1930.pins");
  SiiPinConfig c;
  std::string set = GetString(p, "set", "a");
  // Set b replaces only the three register offsets; set a keeps the defaults of SiiPinConfig.
  if (set == "b") {
    c.enable1 = 0xC54, c.output = 0xC58, c.enable2 = 0xC5C;
  } else if (set != "a") {
    throw MachineError("sii1930.pins.set: expected \"a\" or \"b\", not \"" + set + "\"");
  }
  c.resetBit = uint32_t(GetU64(p, "reset", 0, 31));
  c.programBit = uint32_t(GetU64(p, "program", 1, 31));
  // On a shared bit both lines would always have the same level, and programming mode, which needs
  // reset high and program low, could never be reached.
  if (c.resetBit == c.programBit) throw MachineError("sii1930.pins: reset and program share a bit");
  // By default both line bits are set, so enabling the pads leaves the lines high; bits 3 and 5
  // give 0x28.
  c.outputReset =
      uint32_t(GetU64(p, "output", (1u << c.resetBit) | (1u << c.programBit), 0xFFFFFFFF));
  return c;
}

}  // namespace

Sii1930Parts Sii1930FromJson(const nlohmann::json& e, Sii1930::TimeSource now) {
  if (!e.is_object()) throw MachineError("sii1930: expected an object");
  RequireKnownKeys(e, {"address", "version", "pins", "times_us", "faults"}, "sii1930");
  Sii1930Timing t;
  if (auto it = e.find("times_us"); it != e.end()) {
    RequireKnownKeys(*it, {"sector_erase", "program_byte", "checksum_per_kib", "finish", "boot"},
                     "sii1930.times_us");
    // Each field's current value serves as its default, so a missing key keeps the built-in time.
    t.sectorEraseUs = GetU64(*it, "sector_erase", t.sectorEraseUs);
    t.programByteUs = GetU64(*it, "program_byte", t.programByteUs);
    t.checksumUsPerKiB = GetU64(*it, "checksum_per_kib", t.checksumUsPerKiB);
    t.finishUs = GetU64(*it, "finish", t.finishUs);
    t.bootUs = GetU64(*it, "boot", t.bootUs);
  }
  Sii1930Parts parts;
  parts.controller =
      std::make_unique<Sii1930>(uint8_t(GetU64(e, "address", 0x58, 0x7F)),
                                uint16_t(GetU64(e, "version", 0, 0xFFFF)), std::move(now), t);
  if (auto it = e.find("faults"); it != e.end()) {
    RequireKnownKeys(*it, {"checksum_mismatch", "stuck_command"}, "sii1930.faults");
    Sii1930Knobs& k = parts.controller->Knobs();
    k.checksumMismatch = GetBool(*it, "checksum_mismatch", false);
    k.stuckCommand = uint8_t(GetU64(*it, "stuck_command", 0, 0xFF));
    // Programs are named by 0x0B alone, which the controller matches for every byte count; 0x1B is
    // refused here.
    if (k.stuckCommand != 0 && std::find(std::begin(kCommands), std::end(kCommands),
                                         k.stuckCommand) == std::end(kCommands))
      throw MachineError("sii1930.faults.stuck_command: expected 0x81, 0x82, 0x07 or 0x0B");
  }
  parts.pins = PinsFromJson(e.value("pins", nlohmann::json::object()));
  return parts;
}

}  // namespace sim
