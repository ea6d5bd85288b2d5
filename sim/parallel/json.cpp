/*
 * Builds a ParallelRomSocket from a parsed machine-file object in one pass. ParallelRomFromJson
 * checks the keys, has the part description parsed and range-checked, and constructs the chip from
 * it. Faults come after that, because they are written into the chip's own fault record and their
 * addresses are checked against its size. The wiring is resolved last and handed to the socket
 * together with the chip. A value that fails a check throws MachineError, so no half-built socket
 * is returned.
 */
#include "sim/parallel/json.h"

#include <bit>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/json_util.h"

namespace sim {
namespace {

using nlohmann::json;

constexpr uint64_t kMaxChipSize = 16ull << 20;  // what the expansion-ROM BAR decodes at most

// The list must have exactly N entries, so a short one is refused rather than padded. Repeated or
// too large line numbers pass here and are left to ParallelWiring::Valid().
template <size_t N>
std::array<uint8_t, N> Lines(const json& v, const std::string& what) {
  if (!v.is_array() || v.size() != N)
    throw MachineError(what + ": expected an array of " + std::to_string(N) + " line numbers");
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = ToByte(v[i], what);
  return out;
}

ParallelWiring WiringFromJson(const json& w) {
  if (w.is_string()) {
    const std::string name = w.get<std::string>();
    if (name == "straight") return ParallelWiring::Straight();
    if (name == "swizzled") return ParallelWiring::Swizzled();
    throw MachineError("parallel.wiring: expected \"straight\", \"swizzled\" or an object");
  }
  if (!w.is_object()) throw MachineError("parallel.wiring: expected a name or an object");
  RequireKnownKeys(w, {"data", "address"}, "gpu.parallel.wiring");
  ParallelWiring wiring;
  if (w.contains("data")) wiring.data = Lines<8>(w["data"], "parallel.wiring.data");
  if (w.contains("address")) wiring.address = Lines<16>(w["address"], "parallel.wiring.address");
  // Checking here reports a bad list as a MachineError with its key; the socket's constructor
  // would throw std::invalid_argument instead.
  if (!wiring.Valid())
    throw MachineError("parallel.wiring: each list must name every line once (0 to n-1)");
  return wiring;
}

ParallelFlashPart PartFromJson(const json& c) {
  ParallelFlashPart p;
  // The contains() test must come first: operator[] on a const json has no defined result for a
  // missing key. The null pointer then lets a missing id share one error with a malformed one.
  const json* id = c.contains("id") ? &c["id"] : nullptr;
  if (!id || !id->is_array() || id->size() != 2)
    throw MachineError("parallel.chip.id: expected [maker code, device code]");
  p.maker = ToByte((*id)[0], "parallel.chip.id");
  p.device = ToByte((*id)[1], "parallel.chip.id");
  // A missing size becomes 0 and fails the range check, so the key is in effect required. 0x3000
  // is in range but has two bits set and is refused too.
  uint64_t size = GetU64(c, "size", 0);
  if (size < 0x800 || size > kMaxChipSize || !std::has_single_bit(size))
    throw MachineError("parallel.chip.size: expected a power of two from 2 KiB to 16 MiB");
  p.size = uint32_t(size);
  uint64_t page = GetU64(c, "page_size", 0);
  // Page size 0 is accepted as it stands. Other values are compared with the size already checked
  // above, so this test has to follow it.
  if (page != 0 && (page > size || !std::has_single_bit(page)))
    throw MachineError("parallel.chip.page_size: 0, or a power of two no larger than the chip");
  p.pageSize = uint32_t(page);
  if (auto t = c.find("times_ns"); t != c.end()) {
    RequireKnownKeys(*t, {"byte_program", "page_write", "byte_load", "chip_erase"},
                     "gpu.parallel.chip.times_ns");
    // Each time falls back to the value already in p, so a machine file may override one time and
    // keep the part's defaults for the others.
    p.byteProgramNs = GetU64(*t, "byte_program", p.byteProgramNs);
    p.pageWriteNs = GetU64(*t, "page_write", p.pageWriteNs);
    p.byteLoadNs = GetU64(*t, "byte_load", p.byteLoadNs);
    p.chipEraseNs = GetU64(*t, "chip_erase", p.chipEraseNs);
  }
  return p;
}

void FaultsFromJson(const json& f, ParallelFlashChip& chip) {
  RequireKnownKeys(f, {"erase_never_ends", "wrong_id", "stuck_bits"}, "gpu.parallel.chip.faults");
  // A reference into the chip: the assignments below change it directly, and those made before a
  // later key throws stay in place.
  ParallelFlashFaults& faults = chip.Faults();
  faults.eraseNeverEnds = GetBool(f, "erase_never_ends", false);
  if (auto w = f.find("wrong_id"); w != f.end()) {
    if (!w->is_array() || w->size() != 2)
      throw MachineError("faults.wrong_id: expected [maker code, device code]");
    faults.wrongId = std::array<uint8_t, 2>{ToByte((*w)[0], "faults.wrong_id"),
                                            ToByte((*w)[1], "faults.wrong_id")};
  }
  if (auto s = f.find("stuck_bits"); s != f.end()) {
    if (!s->is_array()) throw MachineError("faults.stuck_bits: expected an array");
    for (const auto& b : *s) {
      if (!b.is_object()) throw MachineError("faults.stuck_bits: each must be an object");
      RequireKnownKeys(b, {"address", "mask", "value"}, "gpu.parallel.chip.faults.stuck_bits");
      ParallelFlashFaults::StuckBit bit;
      uint64_t address = GetU64(b, "address", 0);
      // The last valid address is size - 1. An entry without an address means byte 0.
      if (address >= chip.Part().size)
        throw MachineError("faults.stuck_bits: address outside the chip");
      bit.address = uint32_t(address);
      // Without a mask only bit 0 is stuck, and without a value it is stuck low. Address 16, mask
      // 3, value 1 describes bits 0 and 1 of byte 16 stuck high. Entries are appended without
      // merging, even for the same address.
      bit.mask = uint8_t(GetU64(b, "mask", 1, 0xFF));
      bit.high = GetU64(b, "value", 0, 1) == 1;
      faults.stuckBits.push_back(bit);
    }
  }
}

}  // namespace

std::unique_ptr<ParallelRomSocket> ParallelRomFromJson(const json& entry,
                                                       const std::filesystem::path& directory,
                                                       ParallelFlashChip::TimeSource now) {
  if (!entry.is_object()) throw MachineError("parallel: expected an object");
  RequireKnownKeys(entry, {"chip", "wiring"}, "gpu.parallel");
  if (!entry.contains("chip") || !entry["chip"].is_object())
    throw MachineError("parallel.chip: required, an object");
  const json& c = entry["chip"];
  RequireKnownKeys(c, {"id", "size", "page_size", "contents", "times_ns", "faults"},
                   "gpu.parallel.chip");
  ParallelFlashPart part = PartFromJson(c);
  std::filesystem::path contents;
  // An empty name counts as no name and leaves the path empty. A relative "rom.bin" with directory
  // "/m" becomes "/m/rom.bin"; an absolute path is used unchanged.
  if (std::string file = GetString(c, "contents", ""); !file.empty()) {
    contents = file;
    if (contents.is_relative()) contents = directory / contents;
  }
  auto chip = std::make_unique<ParallelFlashChip>(part, std::move(now), contents);
  if (auto f = c.find("faults"); f != c.end()) FaultsFromJson(*f, *chip);
  ParallelWiring wiring = ParallelWiring::Straight();
  if (auto w = entry.find("wiring"); w != entry.end()) wiring = WiringFromJson(*w);
  // Ownership of the chip passes to the socket here, so the local pointer is null afterwards.
  return std::make_unique<ParallelRomSocket>(std::move(chip), wiring);
}

}  // namespace sim
