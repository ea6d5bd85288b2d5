#include "sim/spi/json.h"

#include <bit>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/json_util.h"

namespace sim {
namespace {

using nlohmann::json;

constexpr uint64_t kMaxChipSize = 64ull << 20;

void OnlyKeys(const json& obj, const std::string& what, std::initializer_list<const char*> keys) {
  if (!obj.is_object()) throw MachineError(what + ": expected an object");
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) throw MachineError(what + ": unknown key \"" + it.key() + "\"");
  }
}

uint8_t Byte(const json& v, const std::string& what) {
  uint64_t b = ToU64(v, what);
  if (b > 0xFF) throw MachineError(what + ": not a byte: " + v.dump());
  return uint8_t(b);
}

std::vector<uint8_t> Bytes(const json& v, const std::string& what) {
  if (!v.is_array() || v.empty() || v.size() > 8)
    throw MachineError(what + ": expected an array of one to eight bytes");
  std::vector<uint8_t> out;
  for (const auto& b : v) out.push_back(Byte(b, what));
  return out;
}

SpiPart PartFromJson(const json& entry) {
  bool named = entry.contains("part");
  bool byId = entry.contains("id");
  if (named == byId) throw MachineError("spi flash: give either \"part\" or \"id\" and \"size\"");
  if (named) {
    std::string name = GetString(entry, "part", "");
    const SpiPart* p = FindSpiPart(name);
    if (!p) throw MachineError("part: unknown SPI flash part \"" + name + "\"");
    for (const char* k : {"size", "read_id", "page_size"})
      if (entry.contains(k)) throw MachineError(std::string(k) + ": only with \"id\"");
    return *p;
  }
  uint64_t size = GetU64(entry, "size", 0);
  if (size == 0 || size > kMaxChipSize || !std::has_single_bit(size))
    throw MachineError("size: expected a power of two up to 64 MiB");
  uint8_t readId = Byte(entry.value("read_id", json(0x9F)), "read_id");
  if (readId != 0x9F && readId != 0x90 && readId != 0xAB && readId != 0x15)
    throw MachineError("read_id: expected 0x9F, 0x90, 0xAB or 0x15");
  SpiPart p = GenericSpiPart(Bytes(entry["id"], "id"), uint32_t(size), readId);
  uint64_t page = GetU64(entry, "page_size", p.pageSize);
  if (page == 0 || page > size || !std::has_single_bit(page))
    throw MachineError("page_size: expected a power of two no larger than the chip");
  p.pageSize = uint32_t(page);
  return p;
}

void ApplyTimes(const json& t, SpiPart& p) {
  OnlyKeys(t, "times_ns",
           {"page_program", "status_write", "aai_word", "sector_erase", "chip_erase"});
  p.pageProgramNs = GetU64(t, "page_program", p.pageProgramNs);
  p.statusWriteNs = GetU64(t, "status_write", p.statusWriteNs);
  p.aaiWordNs = GetU64(t, "aai_word", p.aaiWordNs);
  for (auto& e : p.erases) {
    e.timeNs = GetU64(t, e.size ? "sector_erase" : "chip_erase", e.timeNs);
  }
}

void ApplyFaults(const json& f, SpiFlashChip& chip) {
  OnlyKeys(f, "faults",
           {"never_ready", "status_writes_ignored", "wel_never_sets", "wel_stuck", "wrong_id",
            "stuck_bits"});
  SpiFlashFaults& faults = chip.Faults();
  faults.neverReady = GetBool(f, "never_ready", false);
  faults.statusWritesIgnored = GetBool(f, "status_writes_ignored", false);
  faults.welNeverSets = GetBool(f, "wel_never_sets", false);
  faults.welStuck = GetBool(f, "wel_stuck", false);
  if (f.contains("wrong_id")) faults.wrongId = Bytes(f["wrong_id"], "wrong_id");
  if (f.contains("stuck_bits")) {
    if (!f["stuck_bits"].is_array()) throw MachineError("stuck_bits: expected an array");
    for (const auto& s : f["stuck_bits"]) {
      OnlyKeys(s, "stuck_bits", {"address", "mask", "value"});
      SpiFlashFaults::StuckBit bit;
      uint64_t address = GetU64(s, "address", 0);
      if (address >= chip.Part().size) throw MachineError("stuck_bits: address outside the chip");
      bit.address = uint32_t(address);
      bit.mask = Byte(s.value("mask", json(1)), "stuck_bits mask");
      uint64_t value = GetU64(s, "value", 0);
      if (value > 1) throw MachineError("stuck_bits: value is 0 or 1");
      bit.high = value == 1;
      faults.stuckBits.push_back(bit);
    }
  }
}

}  // namespace

std::unique_ptr<SpiFlashChip> SpiFlashChipFromJson(const json& entry,
                                                   const std::filesystem::path& directory,
                                                   SpiFlashChip::TimeSource now) {
  OnlyKeys(entry, "spi flash",
           {"part", "id", "size", "read_id", "page_size", "contents", "write_protect", "status",
            "status2", "times_ns", "faults"});
  SpiPart part = PartFromJson(entry);
  if (entry.contains("times_ns")) ApplyTimes(entry["times_ns"], part);
  std::filesystem::path contents;
  if (std::string file = GetString(entry, "contents", ""); !file.empty()) {
    contents = file;
    if (contents.is_relative()) contents = directory / contents;
  }
  auto chip = std::make_unique<SpiFlashChip>(std::move(part), std::move(now), contents);
  // What earlier runs wrote into the chip's status registers outlives the start values.
  if ((entry.contains("status") || entry.contains("status2")) && !chip->StatusFromFile())
    chip->SetStatus(Byte(entry.value("status", json(0)), "status"),
                    Byte(entry.value("status2", json(0)), "status2"));
  chip->SetWriteProtect(GetBool(entry, "write_protect", false));
  if (entry.contains("faults")) ApplyFaults(entry["faults"], *chip);
  return chip;
}

RomSwKnobs RomSwKnobsFromJson(const json& entry) {
  OnlyKeys(entry, "rom_sw", {"polls", "never_completes", "status_stuck", "stuck_value"});
  RomSwKnobs k;
  uint64_t polls = GetU64(entry, "polls", k.pollsToComplete);
  if (polls > 1000000) throw MachineError("polls: at most 1000000");
  k.pollsToComplete = uint32_t(polls);
  k.neverCompletes = GetBool(entry, "never_completes", false);
  k.statusStuck = GetBool(entry, "status_stuck", false);
  uint64_t stuck = GetU64(entry, "stuck_value", k.stuckValue);
  if (stuck > 0xFFFFFFFF) throw MachineError("stuck_value: not a 32-bit value");
  k.stuckValue = uint32_t(stuck);
  return k;
}

namespace {

SpiPin PinFromJson(const json& entry, const std::string& what) {
  OnlyKeys(entry, what, {"register", "bit", "invert"});
  if (!entry.contains("register") || !entry.contains("bit"))
    throw MachineError(what + ": needs \"register\" and \"bit\"");
  SpiPin pin;
  pin.reg = ToU32(entry["register"], what + ".register");
  uint64_t bit = GetU64(entry, "bit", 0);
  if (bit > 31) throw MachineError(what + ".bit: 0 to 31");
  pin.bit = uint32_t(bit);
  pin.invert = GetBool(entry, "invert", false);
  return pin;
}

}  // namespace

SpiPinConfig SpiPinConfigFromJson(const json& entry, SpiPinConfig pins) {
  OnlyKeys(entry, "pins",
           {"chip_select", "clock", "data_out", "data_in", "registers", "owner_register",
            "enable_register"});
  bool moved = false;
  const std::pair<const char*, SpiPin*> lines[] = {{"chip_select", &pins.chipSelect},
                                                   {"clock", &pins.clock},
                                                   {"data_out", &pins.dataOut},
                                                   {"data_in", &pins.dataIn}};
  for (const auto& [key, pin] : lines) {
    if (!entry.contains(key)) continue;
    *pin = PinFromJson(entry[key], std::string("pins.") + key);
    moved = true;
  }
  if (auto r = entry.find("registers"); r != entry.end()) {
    if (!r->is_object()) throw MachineError("pins.registers: expected an object");
    pins.registers.clear();
    for (auto it = r->begin(); it != r->end(); ++it)
      pins.registers[ToU32(json(it.key()), "pins.registers")] =
          ToU32(it.value(), "pins.registers." + it.key());
  } else if (moved) {
    pins.registers = {
        {pins.chipSelect.reg, pins.chipSelect.invert ? 0u : 1u << pins.chipSelect.bit}};
  }
  // Moved pins are on another block: the default pad owner and enable registers are not theirs.
  if (moved) pins.ownerReg = pins.enableReg = std::nullopt;
  if (entry.contains("owner_register"))
    pins.ownerReg = ToU32(entry["owner_register"], "pins.owner_register");
  if (entry.contains("enable_register"))
    pins.enableReg = ToU32(entry["enable_register"], "pins.enable_register");
  return pins;
}

SmuMailboxKnobs SmuMailboxKnobsFromJson(const json& entry) {
  OnlyKeys(
      entry, "smu",
      {"busy_polls", "never_ready", "never_answers", "replies", "message_clobbered", "result"});
  SmuMailboxKnobs k;
  uint64_t polls = GetU64(entry, "busy_polls", k.busyPolls);
  if (polls > 1000000) throw MachineError("smu.busy_polls: at most 1000000");
  k.busyPolls = uint32_t(polls);
  k.neverReady = GetBool(entry, "never_ready", false);
  k.neverAnswers = GetBool(entry, "never_answers", false);
  k.messageClobbered = GetBool(entry, "message_clobbered", false);
  k.result = ToU32(entry.value("result", json(0)), "smu.result");
  if (auto r = entry.find("replies"); r != entry.end()) {
    if (!r->is_object()) throw MachineError("smu.replies: expected an object");
    for (auto it = r->begin(); it != r->end(); ++it)
      k.replies[ToU32(json(it.key()), "smu.replies")] =
          ToU32(it.value(), "smu.replies." + it.key());
  }
  return k;
}

}  // namespace sim
