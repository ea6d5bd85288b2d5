/*
 * Builds a simulated computer from a JSON description, then answers memory, config-space and
 * fault-injection calls on it. Builder fills a Machine::Impl in a fixed order, because later steps
 * use what earlier ones left, such as the RAM that ACPI tables are written into. Afterwards an
 * address is looked up in RAM, then in ECAM, then in the device BARs, and an access that no single
 * target takes is split into bytes. Machine itself mostly forwards to the Impl, which holds the
 * state, and flushes the devices when destroyed.
 */
#include "sim/machine.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "sim/acpi_tables.h"
#include "sim/desktop/desktop_json.h"
#include "sim/file_bytes.h"
#include "sim/generic_devices.h"
#include "sim/json_util.h"
#include "sim/machine_impl.h"

namespace sim {
namespace {

using nlohmann::json;

constexpr uint64_t kLegacyVideoBios = 0xC0000;
constexpr uint64_t kBiosArea = 0xE0000;
// Both fixed areas have this size, so they adjoin without overlapping: 0xC0000 + 0x20000 =
// 0xE0000, and the second ends at 1 MiB. AddRam refuses overlaps, so a "memory" region of the
// description cannot cover any of this range.
constexpr uint64_t kAreaSize = 0x20000;
constexpr uint64_t kTablesSize = 0x10000;

// A missing, null or boolean section reads as an empty object, so the build steps get their
// defaults without testing for it. The empty object is static because callers keep the returned
// reference.
const json& Section(const json& root, const char* key) {
  static const json empty = json::object();
  auto it = root.find(key);
  if (it == root.end() || it->is_null() || it->is_boolean()) return empty;
  if (!it->is_object()) throw MachineError(std::string(key) + ": expected an object");
  return *it;
}

// A section that may be written as false to switch it off.
bool SectionOn(const json& root, const char* key) {
  auto it = root.find(key);
  // Only an explicit false switches a section off. Missing, null, true and an object all count as
  // on.
  return !(it != root.end() && it->is_boolean() && !it->get<bool>());
}

// Far more than any description needs; a name that points at an endless device is refused.
constexpr size_t kMaxDescriptionBytes = size_t(16) << 20;

uint32_t RequestCode(const json& value) {
  if (value.is_string()) {
    static const std::map<std::string, uint32_t> names = {
        {"open", request::kOpen},
        {"port_read", request::kPortRead},
        {"memory_read", request::kMemoryRead},
        {"memory_write", request::kMemoryWrite},
        {"config_read", request::kConfigRead},
        {"config_write", request::kConfigWrite},
        {"map", request::kMap},
    };
    auto it = names.find(value.get<std::string>());
    if (it != names.end()) return it->second;
  }
  // A string that is not one of the names is still tried as a number, so "0x10" gives code 16
  // while a misspelt name ends in the error from ToU64.
  uint64_t code = ToU64(value, "faults.request");
  if (code > 0xFFFFFFFF) throw MachineError("faults.request: not a request code");
  return uint32_t(code);
}

// Widens each byte to a little-endian 16-bit unit and ends with a 16-bit zero, the form in which
// Windows stores registry strings. "PCI" becomes 50 00 43 00 49 00 00 00.
std::vector<uint8_t> Utf16(const std::string& s) {
  std::vector<uint8_t> out;
  for (unsigned char c : s) {
    out.push_back(c);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::string Lower(std::string s) {
  // Changes A to Z only and does not depend on the locale, so the same name always gives the same
  // map key.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return s;
}

// One function waiting to be built. The entry is borrowed: it points into the parsed root,
// hostSpec_ or autoBridges_, which must stay put until AddDevice has used it.
struct DeviceSlot {
  const json* entry;
  PciLocation at;
  bool autoPlaced = false;
  bool vgaBridge = false;
};

// Works on references to the Impl and the parsed JSON, so both must outlive it. Its fields carry
// results from one step to the next and are not needed once Build returns.
class Builder {
 public:
  Builder(Machine::Impl& m, const json& root) : m_(m), root_(root) {}

  // The order matters. CheckKeys runs first so that an unknown key is reported before anything is
  // built. Memory comes before Acpi, which writes its tables into that RAM; Ecam comes before
  // Acpi, which puts the ECAM base and bus range into the MCFG; Acpi comes before Registry, which
  // publishes a root table address.
  void Build() {
    CheckKeys();
    System();
    Clock();
    Memory();
    Ecam();
    Devices();
    Acpi();
    Registry();
    BuildDesktop(root_, m_);
    Ports();
    Driver();
    m_.restart.Configure(Section(Section(root_, "desktop"), "restart"));
  }

 private:
  // Device keys are checked by the device kinds, which know their own.
  void CheckKeys() {
    RequireKnownKeys(root_,
                     {"system", "clock", "ecam", "mmio", "acpi", "memory", "legacy_video_bios",
                      "ports", "driver", "faults", "registry", "host_bridge", "devices", "desktop"},
                     "machine");
    RequireKnownKeys(Section(root_, "system"), {"architecture", "windows_6_2_or_later"}, "system");
    RequireKnownKeys(Section(root_, "clock"),
                     {"access_ns", "counter_read_ns", "frequency", "start_ms"}, "clock");
    RequireKnownKeys(Section(root_, "ecam"), {"base", "start_bus", "end_bus"}, "ecam");
    RequireKnownKeys(Section(root_, "mmio"), {"base", "limit"}, "mmio");
    RequireKnownKeys(Section(root_, "acpi"),
                     {"rsdp_revision", "rsdp_address", "rsdp", "rsdt", "xsdt", "mcfg",
                      "other_tables", "tables_address", "firmware_table", "registry",
                      "registry_root", "rsdt_length", "xsdt_length", "mcfg_length"},
                     "acpi");
    RequireKnownKeys(Section(root_, "driver"), {"present"}, "driver");
    auto entries = [&](const char* key, std::initializer_list<const char*> keys) {
      auto it = root_.find(key);
      // A value that is not an array is skipped here and refused later by the step that reads it.
      if (it == root_.end() || !it->is_array()) return;
      for (const json& e : *it) RequireKnownKeys(e, keys, key);
    };
    entries("memory", {"base", "size", "fill"});
    entries("faults", {"request", "nth", "every"});
    entries("registry", {"root", "key", "name", "type", "data"});
  }

  void System() {
    const json& s = Section(root_, "system");
    uint64_t arch = GetU64(s, "architecture", platform::kArchAmd64);
    if (arch > 0xFFFF) throw MachineError("system.architecture: does not fit 16 bits");
    m_.system.architecture = uint16_t(arch);
    m_.system.windows62 = GetBool(s, "windows_6_2_or_later", true);
  }

  void Clock() {
    const json& c = Section(root_, "clock");
    ClockCosts costs;
    costs.accessNs = GetU64(c, "access_ns", costs.accessNs);
    costs.counterReadNs = GetU64(c, "counter_read_ns", costs.counterReadNs);
    // Busy-waits poll only the counter; if reading it took no time they would never end.
    if (costs.counterReadNs == 0) throw MachineError("clock.counter_read_ns: must not be 0");
    costs.frequency = GetU64(c, "frequency", costs.frequency);
    if (costs.frequency == 0) throw MachineError("clock.frequency: must not be 0");
    m_.clock.SetCosts(costs);
    // Milliseconds become nanoseconds: 2 gives 2000000. The cap of 0xFFFFFFFF keeps the product
    // well inside 64 bits.
    m_.clock.Advance(GetU64(c, "start_ms", 0, 0xFFFFFFFF) * 1000000ull);
  }

  // Adds one region and returns a reference that stays valid when more are added, because each
  // region is allocated on its own.
  RamRegion& AddRam(uint64_t base, uint64_t size, uint8_t fill) {
    // Size 0 is refused, and so is a region whose end wraps past 64 bits, which would defeat the
    // overlap test below.
    if (size == 0 || base + size < base) throw MachineError("memory: bad region");
    // The ranges are half-open, so neighbours may touch: a region ending at 0xE0000 and one
    // starting there are both accepted.
    for (const auto& r : m_.ram)
      if (base < r->base + r->memory.Size() && r->base < base + size)
        throw MachineError("memory: regions overlap");
    m_.ram.push_back(std::make_unique<RamRegion>(RamRegion{base, SparseMemory(size, fill)}));
    return *m_.ram.back();
  }

  void Memory() {
    // Filled with 0xFF, so without a BIOS file, or past the end of a short one, the area reads as
    // 0xFF.
    RamRegion& video = AddRam(kLegacyVideoBios, kAreaSize, 0xFF);
    std::string file = GetString(root_, "legacy_video_bios", "");
    if (!file.empty()) {
      // The area shows the file's first 128 KiB; nothing past them is read.
      const std::vector<uint8_t> bytes = ReadFileBytes(Resolve(file), kAreaSize).bytes;
      video.memory.WriteBlock(0, bytes.data(), bytes.size());
    }
    // Zero-filled; Acpi later writes the RSDP into this area.
    AddRam(kBiosArea, kAreaSize, 0);
    const json& acpi = Section(root_, "acpi");
    tables_ = GetU64(acpi, "tables_address", 0x7FEF0000);
    // An RSDT holds 32-bit addresses, and the root pointer holds its address in 32 bits.
    if (tables_ + kTablesSize > 0x100000000ull && GetBool(acpi, "rsdt", true))
      throw MachineError("acpi.tables_address: must lie below 4 GiB unless \"rsdt\" is false");
    AddRam(tables_, kTablesSize, 0);
    if (auto it = root_.find("memory"); it != root_.end()) {
      if (!it->is_array()) throw MachineError("memory: expected an array");
      for (const json& r : *it) {
        if (!r.is_object()) throw MachineError("memory: each region must be an object");
        // Base and fill may be left out, but a missing size becomes 0, which AddRam refuses.
        AddRam(GetU64(r, "base", 0), GetU64(r, "size", 0), uint8_t(GetU64(r, "fill", 0, 0xFF)));
      }
    }
  }

  void Ecam() {
    m_.ecam = SectionOn(root_, "ecam");
    const json& e = Section(root_, "ecam");
    // This is the address of bus 0, even when start_bus is higher, because Find takes the bus
    // number from the distance to it. With base 0xE0000000, bus 1 starts at 0xE0100000.
    m_.ecamBase = GetU64(e, "base", 0xE0000000);
    uint64_t start = GetU64(e, "start_bus", 0), end = GetU64(e, "end_bus", 255);
    if (start > end || end > 255) throw MachineError("ecam: bad bus range");
    // One bus takes 1 MiB: 32 devices of 8 functions with 4 KiB each.
    if (m_.ecamBase & 0xFFFFF) throw MachineError("ecam.base: must be 1 MiB aligned");
    m_.ecamStartBus = uint8_t(start);
    m_.ecamEndBus = uint8_t(end);
    if (!m_.ecam) m_.ecamBase = 0;
  }

  // Reads an explicit location; parts left out are 0. The limits are those of PCI: 256 buses, 32
  // devices per bus, 8 functions per device.
  PciLocation Location(const json& d) {
    uint64_t bus = GetU64(d, "bus", 0), dev = GetU64(d, "device", 0), fn = GetU64(d, "function", 0);
    if (bus > 255 || dev > 31 || fn > 7) throw MachineError("devices: bad location");
    return PciLocation{uint8_t(bus), uint8_t(dev), uint8_t(fn)};
  }

  // Collects every function as a slot, gives places to entries without a "bus", and then builds
  // them all. The BAR allocator walks upward in slot order: host bridge, then the entries in file
  // order, then the bridges made for automatic slots. Changing that order moves the automatic BAR
  // addresses.
  void Devices() {
    static const json hostDefaults = {{"kind", "host_bridge"}};
    std::vector<DeviceSlot> slots;
    if (SectionOn(root_, "host_bridge")) {
      const json& h = Section(root_, "host_bridge");
      // A copy, since the kind is forced in the next step and the description is const. It is a
      // member because the slot keeps a pointer to it.
      hostSpec_ = h.empty() ? hostDefaults : h;
      hostSpec_["kind"] = "host_bridge";
      slots.push_back({&hostSpec_, {0, 0, 0}});
    }
    auto it = root_.find("devices");
    if (it != root_.end() && !it->is_array()) throw MachineError("devices: expected an array");
    const json empty = json::array();
    const json& devices = it == root_.end() ? empty : *it;

    // Explicit locations first, so that automatic slots avoid them.
    std::set<PciLocation> used;
    unsigned lastBus = 0;
    for (const DeviceSlot& s : slots) used.insert(s.at);
    for (const json& d : devices) {
      if (!d.is_object()) throw MachineError("devices: each entry must be an object");
      // The presence of "bus" alone decides whether an entry is explicit. An automatic entry keeps
      // its "function", but its "device" is not read.
      if (!d.contains("bus")) continue;
      PciLocation at = Location(d);
      used.insert(at);
      // Tracks the highest bus number taken, including the range behind explicit bridges, so that
      // new buses start above it. A bridge with secondary 2 and subordinate 4 makes the next
      // automatic bus 5.
      lastBus = std::max<unsigned>(lastBus, at.bus);
      if (GetString(d, "kind", "") == "bridge")
        lastBus = std::max<unsigned>(lastBus,
                                     unsigned(GetU64(d, "subordinate", GetU64(d, "secondary", 1))));
    }
    bool firstAuto = true;
    uint8_t nextDevice = 1;
    for (const json& d : devices) {
      if (d.contains("bus")) {
        slots.push_back({&d, Location(d)});
        continue;
      }
      while (nextDevice < 32 && used.count({0, nextDevice, 0})) ++nextDevice;
      if (nextDevice >= 32 || lastBus >= 255) throw MachineError("devices: no free slot");
      // Each automatic device sits alone behind a bridge of its own on bus 0. With no explicit
      // locations, the first gets a bridge at 0:1.0 and lands at 1:0.0, the second gets 0:2.0 and
      // lands at 2:0.0.
      const uint8_t bus = uint8_t(++lastBus);
      // Only the bridge of the first automatic device can carry the VGA setting; "vga_bridge" in
      // later entries has no effect.
      const bool vga = firstAuto && GetBool(d, "vga_bridge", true);
      firstAuto = false;
      autoBridges_.push_back(json{{"kind", "bridge"}, {"secondary", bus}, {"vga", vga}});
      used.insert({0, nextDevice, 0});
      // The entry pointer stays null for now, because autoBridges_ may still grow and move its
      // elements.
      bridgeSlots_.push_back({nullptr, {0, nextDevice, 0}});
      ++nextDevice;
      slots.push_back({&d, {bus, 0, uint8_t(GetU64(d, "function", 0, 7))}, true});
    }
    // autoBridges_ has its final size here, so pointers to its elements hold from now on.
    for (size_t i = 0; i < bridgeSlots_.size(); ++i) {
      bridgeSlots_[i].entry = &autoBridges_[i];
      slots.push_back(bridgeSlots_[i]);
    }

    mmioNext_ = GetU64(Section(root_, "mmio"), "base", 0xC0000000);
    // The limit is the last usable address, not one past it.
    mmioLimit_ = GetU64(Section(root_, "mmio"), "limit", 0xDFFFFFFF);
    for (const DeviceSlot& s : slots) AddDevice(*s.entry, s.at);

    // Runs after all functions exist, since function 0 may be built after its siblings. PCI
    // software looks at functions 1 to 7 only if function 0 reports a multi-function device.
    for (auto& [at, f] : m_.functions)
      if (at.function != 0) {
        auto zero = m_.functions.find({at.bus, at.device, 0});
        if (zero != m_.functions.end()) zero->second->SetMultiFunction(true);
      }
  }

  // Builds one function through the factory of its kind, assigns its BARs and ROM, sets the
  // command register and stores it under its location. The map then owns it.
  void AddDevice(const json& entry, PciLocation at) {
    std::string kind = GetString(entry, "kind", "");
    const DeviceFactory* factory = FindDeviceKind(kind);
    if (!factory) throw MachineError("devices: unknown kind \"" + kind + "\"");
    // Catches two explicit entries with the same location before the second could replace the
    // first.
    if (m_.functions.count(at)) throw MachineError("devices: two functions at one location");
    DeviceConfig config{entry, m_.context};
    std::unique_ptr<PciFunction> f = (*factory)(config);
    if (!f) throw MachineError("devices: kind \"" + kind + "\" built nothing");

    const json empty = json::object();
    auto addresses = entry.find("bar_address");
    const json& explicitBars = addresses == entry.end() ? empty : *addresses;
    if (!explicitBars.is_object()) throw MachineError("bar_address: expected an object");
    for (int bar = 0; bar < 6; ++bar) {
      if (f->BarSize(bar) == 0) continue;
      std::string key = std::to_string(bar);
      // An explicit address is passed on as written and does not move mmioNext_, so a description
      // that mixes both kinds must keep its own addresses clear of the automatic range.
      if (explicitBars.contains(key))
        f->AssignBar(bar, ToU64(explicitBars[key], "bar_address." + key));
      else
        f->AssignBar(bar, Allocate(f->BarSize(bar)));
      // A 64-bit BAR uses two registers, so the index of its upper half is skipped: after a 64-bit
      // BAR 0, the next one looked at is BAR 2.
      if (f->BarIs64(bar)) ++bar;
    }
    // The ROM is given address 0 unless the entry names one, and takes space from the MMIO range
    // only when "rom_address" is "auto".
    if (f->BarSize(kRomBar) != 0) {
      auto rom = entry.find("rom_address");
      if (rom != entry.end() && rom->is_string() && rom->get<std::string>() == "auto")
        f->AssignBar(kRomBar, Allocate(f->BarSize(kRomBar)));
      else
        f->AssignBar(kRomBar, GetU64(entry, "rom_address", 0));
    }
    uint64_t command = GetU64(entry, "command", 0x0007, 0xFFFF);
    f->SetCommand(uint16_t(command));
    m_.functions[at] = std::move(f);
  }

  // Hands out MMIO space upward and never takes any back. Rounding with the mask needs a size that
  // is a power of two. From 0xC0001000, a 1 MiB BAR goes to 0xC0100000 and the next search starts
  // at 0xC0200000; the gap below stays unused.
  uint64_t Allocate(uint64_t size) {
    uint64_t base = (mmioNext_ + size - 1) & ~(size - 1);
    if (base + size - 1 > mmioLimit_ || base + size < base)
      throw MachineError("mmio: the range is too small for the BARs");
    mmioNext_ = base + size;
    return base;
  }

  // Writes a table into the next free part of the table area and returns its physical address.
  // Needs the RAM that Memory added. The next table starts on a 16-byte boundary, so a 36-byte
  // table uses up 48 bytes.
  uint64_t Place(const std::vector<uint8_t>& table) {
    uint64_t at = tables_ + tablesUsed_;
    if (tablesUsed_ + table.size() > kTablesSize) throw MachineError("acpi: tables too large");
    m_.WriteBlock(at, table.data(), table.size());
    tablesUsed_ += (table.size() + 15) & ~size_t(15);
    return at;
  }

  // Places tables from the leaves to the root, because each parent holds the addresses of its
  // children: first the plain tables and the MCFG, then the RSDT and XSDT that list them, and last
  // the RSDP that points to those two.
  void Acpi() {
    const json& a = Section(root_, "acpi");
    uint64_t revision = GetU64(a, "rsdp_revision", 2);
    if (revision != 0 && revision != 2) throw MachineError("acpi.rsdp_revision: 0 or 2");
    std::vector<uint64_t> entries;
    if (auto it = a.find("other_tables"); it != a.end()) {
      if (!it->is_array()) throw MachineError("acpi.other_tables: expected an array");
      for (const json& sig : *it) {
        if (!sig.is_string() || sig.get<std::string>().size() != 4)
          throw MachineError("acpi.other_tables: four-letter signatures");
        entries.push_back(Place(Filler(sig.get<std::string>())));
      }
    } else {
      for (const char* sig : {"FACP", "APIC"}) entries.push_back(Place(Filler(sig)));
    }
    if (GetBool(a, "mcfg", true) && m_.ecam) {
      std::vector<uint8_t> table = acpi::Mcfg(m_.ecamBase, m_.ecamStartBus, m_.ecamEndBus);
      // The length override is capped here because the table is resized to that length below.
      OverrideLength(table, a, "mcfg_length", 0x10000);
      // Memory gets the table at its built size. The copy for the firmware table service is cut or
      // zero-padded afterwards to the length the header states.
      m_.mcfg = Place(table);
      entries.push_back(m_.mcfg);
      // The service hands out as many bytes as the table says it has.
      table.resize(acpi::Get32(table, 4), 0);
      if (GetBool(a, "firmware_table", true)) m_.firmwareTables["MCFG"] = table;
    }
    if (GetBool(a, "rsdt", true)) {
      std::vector<uint32_t> e32(entries.begin(), entries.end());
      std::vector<uint8_t> t = acpi::Rsdt(e32);
      OverrideLength(t, a, "rsdt_length");
      m_.rsdt = Place(t);
    }
    // Revision 0 of the RSDP has no field for an XSDT address, so the XSDT is built for revision 2
    // only.
    if (revision == 2 && GetBool(a, "xsdt", true)) {
      std::vector<uint8_t> t = acpi::Xsdt(entries);
      OverrideLength(t, a, "xsdt_length");
      m_.xsdt = Place(t);
    }
    if (GetBool(a, "rsdp", true)) {
      std::vector<uint8_t> p = acpi::Rsdp(uint8_t(revision), uint32_t(m_.rsdt), m_.xsdt);
      uint64_t at = GetU64(a, "rsdp_address", 0xF0010);
      // The upper bound leaves room for the whole structure: one of 36 bytes can start no higher
      // than 0xFFFDC.
      if (at < kBiosArea || at > kBiosArea + kAreaSize - p.size())
        throw MachineError("acpi.rsdp_address: must lie in 0xE0000-0xFFFFF");
      m_.WriteBlock(at, p.data(), p.size());
      m_.rsdp = at;
    }
    registryAcpi_ = GetBool(a, "registry", true);
    std::string registryRoot = GetString(a, "registry_root", "rsdt");
    if (registryRoot != "rsdt" && registryRoot != "xsdt")
      throw MachineError("acpi.registry_root: \"rsdt\" or \"xsdt\"");
    registryXsdt_ = registryRoot == "xsdt";
  }

  // Makes a table that is nothing but a header, enough to be found by its signature. It also
  // registers the table with the firmware table service; placing it in memory is up to the caller.
  std::vector<uint8_t> Filler(const std::string& sig) {
    std::vector<uint8_t> t = acpi::Table(sig, acpi::kHeaderSize, 1);
    acpi::Seal(t);
    m_.firmwareTables[sig] = t;
    return t;
  }

  static void OverrideLength(std::vector<uint8_t>& t, const json& a, const char* key,
                             uint64_t max = 0xFFFFFFFF) {
    if (!a.contains(key)) return;
    uint64_t length = GetU64(a, key, 0);
    if (length > max) throw MachineError(std::string("acpi.") + key + ": too large");
    // The ACPI header keeps its length at offset 4. Only that field changes, not the number of
    // bytes in t, so a description can state a length that differs from the real one. The table is
    // sealed again after the field has changed.
    acpi::Put32(t, 4, uint32_t(length));
    acpi::Seal(t);
  }

  void Registry() {
    using platform::RegistryRoot;
    const std::string base = "HARDWARE\\DESCRIPTION\\System\\MultifunctionAdapter";
    RegistryKey& pci = m_.CreateKey(RegistryRoot::LocalMachine, base + "\\0");
    pci.values["identifier"] = {platform::kRegSz, Utf16("PCI")};
    // The ACPI key appears only when a root table was placed, as its record has nothing to point
    // to otherwise.
    if (registryAcpi_ && (m_.rsdt || m_.xsdt)) {
      RegistryKey& key = m_.CreateKey(RegistryRoot::LocalMachine, base + "\\1");
      key.values["identifier"] = {platform::kRegSz, Utf16("ACPI BIOS")};
      std::vector<uint8_t> d(48, 0);
      acpi::Put16(d, 8, 1);    // partial list version
      acpi::Put16(d, 10, 1);   // revision
      acpi::Put32(d, 12, 1);   // one partial descriptor
      d[16] = 5;               // device-specific data
      d[17] = 1;               // share disposition: device exclusive
      acpi::Put32(d, 20, 16);  // data size
      // The loader's multi-node record: the root table's 64-bit physical address, then the
      // count of memory-map entries (none here). Which root table it names depends on the
      // loader, so only the table's own signature tells a reader how wide its entries are.
      acpi::Put64(d, 32, registryXsdt_ ? m_.xsdt : m_.rsdt);
      key.values["configuration data"] = {platform::kRegFullResourceDescriptor, d};
    }
    auto it = root_.find("registry");
    if (it == root_.end()) return;
    if (!it->is_array()) throw MachineError("registry: expected an array");
    for (const json& v : *it) {
      if (!v.is_object()) throw MachineError("registry: each value must be an object");
      std::string root = GetString(v, "root", "HKLM");
      RegistryRoot r = root == "HKCU" ? RegistryRoot::CurrentUser : RegistryRoot::LocalMachine;
      RegistryKey& key = m_.CreateKey(r, GetString(v, "key", ""));
      // An entry without a name creates the key alone and sets no value.
      if (!v.contains("name")) continue;
      std::string type = GetString(v, "type", "sz");
      platform::RegistryValue value;
      const json& data = v.contains("data") ? v["data"] : json();
      if (type == "sz") {
        value = {platform::kRegSz, Utf16(data.is_string() ? data.get<std::string>() : "")};
      } else if (type == "dword") {
        std::vector<uint8_t> b(4);
        acpi::Put32(b, 0, uint32_t(data.is_null() ? 0 : ToU64(data, "registry.data")));
        value = {platform::kRegDword, b};
      } else if (type == "binary" || type == "full_resource_descriptor") {
        value.type = type == "binary" ? platform::kRegBinary : platform::kRegFullResourceDescriptor;
        // Data that is not an array leaves the value present but empty.
        if (data.is_array())
          for (const json& byte : data) value.data.push_back(ToByte(byte, "registry.data"));
      } else {
        throw MachineError("registry.type: sz, dword, binary or full_resource_descriptor");
      }
      // Value names are stored in lower case, like "identifier" above, so an entry that differs
      // from another only in case replaces it.
      key.values[Lower(GetString(v, "name", ""))] = value;
    }
  }

  void Ports() {
    const json& p = Section(root_, "ports");
    for (auto& [name, value] : p.items()) {
      // JSON object keys are strings, so the port number is wrapped as a JSON string and goes
      // through the same parser: "0x64" and "100" name the same port.
      uint64_t port = ToU64(json(name), "ports");
      if (port > 0xFFFF) throw MachineError("ports: port above 0xFFFF");
      uint64_t v = ToU64(value, "ports." + name);
      if (v > 0xFFFFFFFF) throw MachineError("ports." + name + ": does not fit 32 bits");
      m_.portValues[uint16_t(port)] = uint32_t(v);
    }
  }

  void Driver() {
    // The driver can be removed in two ways: "driver": false, or "present": false inside the
    // section.
    m_.driverPresent =
        SectionOn(root_, "driver") && GetBool(Section(root_, "driver"), "present", true);
    auto it = root_.find("faults");
    if (it == root_.end()) return;
    if (!it->is_array()) throw MachineError("faults: expected an array");
    for (const json& f : *it) {
      if (!f.is_object() || !f.contains("request"))
        throw MachineError("faults: each needs a request");
      uint32_t code = RequestCode(f["request"]);
      // Without "nth", a fault on open applies to every open, while one on another request hits
      // just the first. With "port_read" and "nth": 3, the third port read fails and the others go
      // through.
      if (GetBool(f, "every", false) || (!f.contains("nth") && code == request::kOpen))
        m_.failEvery.insert(code);
      else
        m_.failAt[code].insert(GetU64(f, "nth", 1));
    }
  }

  // Relative paths start from the directory of the description, not from the working directory of
  // the process.
  std::filesystem::path Resolve(const std::string& path) const {
    std::filesystem::path p(path);
    return p.is_absolute() ? p : m_.context.directory / p;
  }

  Machine::Impl& m_;
  const json& root_;
  json hostSpec_;
  std::vector<json> autoBridges_;
  std::vector<DeviceSlot> bridgeSlots_;
  // The first address not yet handed out, and the last one that may be.
  uint64_t mmioNext_ = 0, mmioLimit_ = 0;
  // Start of the table area, set by Memory, and the bytes of it that Place has used so far.
  uint64_t tables_ = 0;
  size_t tablesUsed_ = 0;
  // Set by Acpi and read by Registry.
  bool registryAcpi_ = true, registryXsdt_ = false;
};

}  // namespace

// --- physical memory ---

uint32_t Machine::Impl::ConfigRead(PciLocation at, uint16_t offset, unsigned width) {
  auto it = functions.find(at);
  // An empty location reads as all ones, as on a real PCI bus, which is how software that scans
  // for devices sees that nothing is there.
  if (it == functions.end()) return AllOnes(width);
  return it->second->ConfigRead(offset, width);
}

void Machine::Impl::ConfigWrite(PciLocation at, uint16_t offset, unsigned width, uint32_t value) {
  auto it = functions.find(at);
  // A write to an empty location is dropped without an error.
  if (it != functions.end()) it->second->ConfigWrite(offset, width, value);
}

namespace {

enum class Target { kNone, kRam, kEcam, kDevice };

}  // namespace

// Finds what decodes [address, address + width) as a whole.
static Target Find(Machine::Impl& m, uint64_t address, unsigned width, RamRegion** ram,
                   PciFunction** device, PciFunction::Hit* hit, PciLocation* at) {
  // RAM is tried first and so wins over ECAM or a BAR at the same address. Subtracting the base
  // before adding the width keeps the test from wrapping near the top of the address space.
  for (auto& r : m.ram)
    if (address >= r->base && address - r->base + width <= r->memory.Size()) {
      *ram = r.get();
      return Target::kRam;
    }
  if (m.ecam && address >= m.ecamBase) {
    // The offset splits into bus, device, function and register. Offset 0x10A010 gives bus 1,
    // device 1, function 2, register 0x10.
    uint64_t offset = address - m.ecamBase;
    uint64_t bus = offset >> 20;
    // The bus is compared at full width, before it is cut to 8 bits, so an address far above the
    // window is not folded back into it. The access must also stay inside the 4 KiB of one
    // function: 4 bytes at 0xFFE end at 0x1002 and do not match.
    if (bus >= m.ecamStartBus && bus <= m.ecamEndBus && ((offset & 0xFFF) + width) <= 0x1000) {
      *at = PciLocation{uint8_t(bus), uint8_t(offset >> 15 & 31), uint8_t(offset >> 12 & 7)};
      hit->offset = offset & 0xFFF;
      return Target::kEcam;
    }
  }
  // The first function, in order of location, whose Decode accepts the whole access takes it.
  for (auto& [loc, f] : m.functions)
    if (auto h = f->Decode(address, width)) {
      *device = f.get();
      *hit = *h;
      return Target::kDevice;
    }
  return Target::kNone;
}

// Reads up to 4 bytes, little-endian. The offset handed to RAM or a device is relative to the
// region or BAR, never the physical address.
uint32_t Machine::Impl::Read(uint64_t address, unsigned width) {
  RamRegion* ram = nullptr;
  PciFunction* device = nullptr;
  PciFunction::Hit hit{};
  PciLocation at{};
  switch (Find(*this, address, width, &ram, &device, &hit, &at)) {
    case Target::kRam:
      return uint32_t(ram->memory.Read(address - ram->base, width));
    case Target::kEcam:
      return ConfigRead(at, uint16_t(hit.offset), width);
    case Target::kDevice:
      return device->BarRead(hit.bar, hit.offset, width);
    case Target::kNone:
      break;
  }
  // A single byte that nothing decodes reads as 0xFF. This also ends the recursion below.
  if (width == 1) return 0xFF;
  // Nothing decodes the whole access: take it byte by byte (straddling two targets).
  uint32_t v = 0;
  // Each byte is looked up again on its own. A 4-byte read at 0xFFFFE takes two bytes from the
  // BIOS area and, if nothing decodes 0x100000, has 0xFF in the upper two.
  for (unsigned i = 0; i < width; ++i) v |= Read(address + i, 1) << (8 * i);
  return v;
}

void Machine::Impl::Write(uint64_t address, unsigned width, uint32_t value) {
  RamRegion* ram = nullptr;
  PciFunction* device = nullptr;
  PciFunction::Hit hit{};
  PciLocation at{};
  switch (Find(*this, address, width, &ram, &device, &hit, &at)) {
    case Target::kRam:
      ram->memory.Write(address - ram->base, width, value);
      return;
    case Target::kEcam:
      ConfigWrite(at, uint16_t(hit.offset), width, value);
      return;
    case Target::kDevice:
      device->BarWrite(hit.bar, hit.offset, width, value);
      return;
    case Target::kNone:
      break;
  }
  // An unclaimed byte is dropped, and the recursion below stops here.
  if (width == 1) return;
  for (unsigned i = 0; i < width; ++i) Write(address + i, 1, value >> (8 * i) & 0xFF);
}

// Splits a transfer into naturally aligned pieces of at most 4 bytes.
static unsigned PieceWidth(uint64_t address, size_t remaining) {
  if (address % 4 == 0 && remaining >= 4) return 4;
  if (address % 2 == 0 && remaining >= 2) return 2;
  return 1;
}

// Copies by register-sized reads, so a transfer may cross from one target to another. Seven bytes
// from 0x1001 become a 1-byte read there, 2 bytes at 0x1002 and 4 at 0x1004. Length 0 does
// nothing.
void Machine::Impl::ReadBlock(uint64_t address, uint8_t* dst, size_t length) {
  for (size_t done = 0; done < length;) {
    unsigned w = PieceWidth(address + done, length - done);
    uint32_t v = Read(address + done, w);
    for (unsigned i = 0; i < w; ++i) dst[done + i] = uint8_t(v >> (8 * i));
    done += w;
  }
}

// The mirror of ReadBlock. The builder also uses it for the ACPI tables, which is why their RAM
// must exist by then.
void Machine::Impl::WriteBlock(uint64_t address, const uint8_t* src, size_t length) {
  for (size_t done = 0; done < length;) {
    unsigned w = PieceWidth(address + done, length - done);
    uint32_t v = 0;
    for (unsigned i = 0; i < w; ++i) v |= uint32_t(src[done + i]) << (8 * i);
    Write(address + done, w, v);
    done += w;
  }
}

bool Machine::Impl::CountAndCheckFault(uint32_t code) {
  // The count goes up before any test, so requests that fail are counted too and the numbers in
  // failAt are absolute, starting at 1.
  uint64_t n = ++requestCounts[code];
  if (failEvery.count(code)) return true;
  auto it = failAt.find(code);
  // erase both tests for and removes the number, so such a fault fires once.
  return it != failAt.end() && it->second.erase(n) > 0;
}

// Flushes every function, even after one has reported paths, and returns the reported paths in
// order of location.
std::vector<std::filesystem::path> Machine::Impl::FlushDevices() {
  std::vector<std::filesystem::path> failed;
  for (auto& [at, f] : functions)
    for (std::filesystem::path& file : f->Flush()) failed.push_back(std::move(file));
  return failed;
}

// --- Machine ---

Machine::Machine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The paths that FlushDevices returns are lost here. A caller that wants to see them must call
// Flush() before the machine goes away.
Machine::~Machine() {
  if (impl_) impl_->FlushDevices();
}

// Parses the text, builds the Impl and wraps it. JSON errors and logic errors, from parsing or
// from a device model, come out as MachineError. A MachineError thrown by the builder is a
// runtime_error, so it passes both handlers with its text unchanged. If building fails, the
// half-built Impl is destroyed and no Machine exists.
std::unique_ptr<Machine> Machine::FromJson(const std::string& text,
                                           const std::filesystem::path& directory) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    throw MachineError(std::string("machine description: ") + e.what());
  }
  if (!root.is_object()) throw MachineError("machine description: expected an object");
  auto impl = std::make_unique<Impl>(directory.empty() ? std::filesystem::path(".") : directory);
  try {
    Builder(*impl, root).Build();
  } catch (const json::exception& e) {
    throw MachineError(std::string("machine description: ") + e.what());
  } catch (const std::logic_error& e) {
    // A device model refusing its arguments (a bad size or index) is a bad description too.
    throw MachineError(std::string("machine description: ") + e.what());
  }
  return std::unique_ptr<Machine>(new Machine(std::move(impl)));
}

std::unique_ptr<Machine> Machine::FromFile(const std::filesystem::path& path) {
  // Reads no more than the cap; file.more then tells that the file goes on past it.
  const FileBytes file = ReadFileBytes(path, kMaxDescriptionBytes);
  if (file.more) throw MachineError(path.string() + ": larger than 16 MiB, no machine description");
  const std::vector<uint8_t>& bytes = file.bytes;
  std::filesystem::path dir = path.parent_path();
  std::unique_ptr<Machine> machine =
      FromJson(std::string(bytes.begin(), bytes.end()), dir.empty() ? "." : dir);
  // Set after a successful build, and only for machines loaded from a file.
  machine->impl_->accessLock = std::make_unique<MachineFileLock>(path);
  return machine;
}

// The services are plain pointers into the Impl, so the Machine must outlive every user of them.
platform::Services Machine::Services() {
  platform::Services s{&impl_->driver, &impl_->apertures, &impl_->clock,
                       &impl_->system, &impl_->firmware,  &impl_->registry};
  s.display = &impl_->display;
  s.powerStatus = &impl_->power;
  s.fileDialogs = &impl_->fileDialogs;
  s.restart = &impl_->restart;
  s.accessLock = impl_->accessLock.get();
  return s;
}

void Machine::SetDesktopJournalSink(std::function<void(const std::string&)> sink) {
  impl_->desktopJournal.SetSink(std::move(sink));
}
std::vector<std::string> Machine::DesktopCalls() const {
  return impl_->desktopJournal.Lines();
}
void Machine::OfferSystemFileDialogs(platform::FileDialogs& system) {
  // Taken only if the machine is set to use the system's dialogs. The address is stored, so the
  // object must stay alive as long as the machine may use it.
  if (impl_->systemFileDialogs) impl_->fileDialogs.system = &system;
}
size_t Machine::HeldScreenDcs() const {
  return impl_->display.HeldDcs();
}
uint32_t Machine::ExecutionState(std::thread::id thread) const {
  return impl_->power.ExecutionState(thread);
}

VirtualClock& Machine::Clock() {
  return impl_->clock;
}
AccessLog& Machine::Log() {
  return impl_->log;
}

const std::vector<std::string>& Machine::RegistryWrites() const {
  return impl_->registryWrites;
}

// Returns null when the location is empty. The machine keeps ownership of the function.
PciFunction* Machine::Function(PciLocation at) {
  auto it = impl_->functions.find(at);
  return it == impl_->functions.end() ? nullptr : it->second.get();
}

// Goes straight to the model without CountAndCheckFault, so this call is not counted as a request
// and injected faults do not touch it. The memory calls below work the same way.
uint32_t Machine::ConfigRead(PciLocation at, uint16_t offset, unsigned width) {
  return impl_->ConfigRead(at, offset, width);
}
void Machine::ConfigWrite(PciLocation at, uint16_t offset, unsigned width, uint32_t value) {
  impl_->ConfigWrite(at, offset, width, value);
}
uint32_t Machine::MemoryRead(uint64_t address, unsigned width) {
  return impl_->Read(address, width);
}
void Machine::MemoryWrite(uint64_t address, unsigned width, uint32_t value) {
  impl_->Write(address, width, value);
}
void Machine::MemoryReadBlock(uint64_t address, uint8_t* dst, size_t length) {
  impl_->ReadBlock(address, dst, length);
}
void Machine::MemoryWriteBlock(uint64_t address, const uint8_t* src, size_t length) {
  impl_->WriteBlock(address, src, length);
}

uint64_t Machine::EcamBase() const {
  return impl_->ecam ? impl_->ecamBase : 0;
}
uint64_t Machine::RsdpAddress() const {
  return impl_->rsdp;
}
uint64_t Machine::RsdtAddress() const {
  return impl_->rsdt;
}
uint64_t Machine::XsdtAddress() const {
  return impl_->xsdt;
}
uint64_t Machine::McfgAddress() const {
  return impl_->mcfg;
}

uint64_t Machine::PortReads(uint16_t port) const {
  auto it = impl_->portReads.find(port);
  // Looks the port up instead of indexing, so that asking about a port never read adds no entry.
  return it == impl_->portReads.end() ? 0 : it->second;
}

// Counts from now, whereas failAt holds absolute numbers. After 5 requests, n = 2 stores 7, so the
// next one passes and the one after it fails. An n of 0 is ignored.
void Machine::FailNth(uint32_t code, uint64_t n) {
  if (n == 0) return;
  impl_->failAt[code].insert(impl_->requestCounts[code] + n);
}
void Machine::FailEvery(uint32_t code, bool on) {
  if (on)
    impl_->failEvery.insert(code);
  else
    impl_->failEvery.erase(code);
}
// Request counts are kept, so a later FailNth still counts from the right place.
void Machine::ClearFaults() {
  impl_->failAt.clear();
  impl_->failEvery.clear();
}
uint64_t Machine::RequestCount(uint32_t code) const {
  auto it = impl_->requestCounts.find(code);
  return it == impl_->requestCounts.end() ? 0 : it->second;
}

std::vector<std::filesystem::path> Machine::Flush() {
  return impl_->FlushDevices();
}

}  // namespace sim
