// The machine file's "desktop" block: screen, display devices and their device-registry
// entries, the driver's escape answers, DirectDraw, power, memory, processor and file dialogs.
#include "sim/desktop/desktop_json.h"

#include <cstring>

#include "sim/json_util.h"

namespace sim {
namespace {

using nlohmann::json;
using platform::CpuidRegisters;

// Completed with the part of the device id after its first backslash and the instance name.
constexpr const char* kEnumPci = "SYSTEM\\CurrentControlSet\\Enum\\PCI\\";

// Gives a missing or null member as an empty object, so callers can read their defaults from it
// without a special case. The empty object is static because the result is a reference; otherwise
// the reference points into `parent`.
const json& Object(const json& parent, const char* key, const std::string& where) {
  static const json empty = json::object();
  auto it = parent.find(key);
  if (it == parent.end() || it->is_null()) return empty;
  if (!it->is_object()) throw MachineError(where + "." + key + ": expected an object");
  return *it;
}

// `limit` is the first length refused: with 32, a text of 31 characters passes and one of 32
// throws.
std::string Text(const json& obj, const char* key, const std::string& fallback, size_t limit,
                 const std::string& where) {
  std::string s = GetString(obj, key, fallback);
  if (s.size() >= limit)
    throw MachineError(where + "." + key + ": longer than " + std::to_string(limit - 1) +
                       " characters");
  return s;
}

// JSON integers are range-checked as signed, so -1 is accepted and 4294967295 is refused. Other
// values go through ToU32 and keep their bit pattern, so a result of 0xFFFFFFFF becomes -1.
int32_t Signed(const json& v, const std::string& where) {
  if (v.is_number_integer()) {
    int64_t n = v.get<int64_t>();
    if (n < INT32_MIN || n > INT32_MAX) throw MachineError(where + ": does not fit 32 bits");
    return int32_t(n);
  }
  return int32_t(ToU32(v, where));
}

// Stores the low `width` bytes of the value, lowest byte first, growing the buffer with zeros as
// needed. Width 2 and value 0x1234 at offset 3 of an empty buffer give 00 00 00 34 12. Bytes
// already there are overwritten, so later calls win.
void Put(std::vector<uint8_t>& out, size_t offset, uint64_t value, size_t width) {
  if (out.size() < offset + width) out.resize(offset + width);
  for (size_t i = 0; i < width; ++i) out[offset + i] = uint8_t(value >> (8 * i));
}

// Null means no bytes. In a string the spaces are dropped before the digits are paired, so "12 3
// 4" reads as 12 34; each pair gets a 0x prefix so that ToByte can parse it.
std::vector<uint8_t> Bytes(const json& v, const std::string& where) {
  std::vector<uint8_t> out;
  if (v.is_null()) return out;
  if (v.is_array()) {
    for (const json& b : v) out.push_back(ToByte(b, where));
    return out;
  }
  if (!v.is_string()) throw MachineError(where + ": a byte list or a hex string");
  std::string digits;
  for (char c : v.get<std::string>())
    if (c != ' ') digits.push_back(c);
  if (digits.size() % 2 != 0) throw MachineError(where + ": odd number of hex digits");
  for (size_t i = 0; i < digits.size(); i += 2)
    out.push_back(ToByte(json("0x" + digits.substr(i, 2)), where));
  return out;
}

void Screen(const json& d, SimDisplay& display) {
  const json& s = Object(d, "screen", "desktop");
  RequireKnownKeys(s, {"width", "height"}, "desktop.screen");
  display.width = int(GetU64(s, "width", 1024, 65535));
  display.height = int(GetU64(s, "height", 768, 65535));
}

// The device's registry entries as the system keeps them: the instance key with its
// location text, and below it the device parameters naming the video id.
void PciEntries(const json& p, const platform::DisplayDeviceRecord& device, Machine::Impl& m,
                const std::string& where) {
  RequireKnownKeys(p, {"instance", "video_id", "location"}, where);
  // Only what follows the first backslash is used, as the prefix already names the bus:
  // PCI\VEN_1002&DEV_6810 with the default instance ends in VEN_1002&DEV_6810\4&0&0&0008.
  size_t slash = device.id.find('\\');
  if (slash == std::string::npos) throw MachineError(where + ": the device id has no bus name");
  std::string instance = GetString(p, "instance", "4&0&0&0008");
  std::string key = kEnumPci + device.id.substr(slash + 1) + "\\" + instance;
  RegistryKey& k = m.CreateKey(platform::RegistryRoot::LocalMachine, key);
  // Without a location the value is not created at all, which differs from storing an empty
  // string.
  if (p.contains("location") && !p["location"].is_null())
    k.values["locationinformation"] = platform::RegistryStringValue(GetString(p, "location", ""));
  std::string videoId;
  // The default video id is the braced part of the device key, braces included, and stays empty
  // when there is none. An explicit "video_id" takes precedence.
  size_t open = device.key.find('{'), close = device.key.find('}');
  if (open != std::string::npos && close != std::string::npos && close > open)
    videoId = device.key.substr(open, close - open + 1);
  videoId = GetString(p, "video_id", videoId);
  RegistryKey& params =
      m.CreateKey(platform::RegistryRoot::LocalMachine, key + "\\Device Parameters");
  params.values["videoid"] = platform::RegistryStringValue(videoId);
}

void Devices(const json& d, Machine::Impl& m) {
  auto it = d.find("display_devices");
  if (it == d.end() || it->is_null()) return;
  if (!it->is_array()) throw MachineError("desktop.display_devices: expected an array");
  for (size_t i = 0; i < it->size(); ++i) {
    const json& e = (*it)[i];
    const std::string where = "desktop.display_devices[" + std::to_string(i) + "]";
    if (!e.is_object()) throw MachineError(where + ": expected an object");
    RequireKnownKeys(e, {"name", "string", "flags", "id", "key", "pci"}, where);
    platform::DisplayDeviceRecord r;
    // Default names count from 1, so entry 0 becomes DISPLAY1.
    r.name = Text(e, "name", "\\\\.\\DISPLAY" + std::to_string(i + 1), 32, where);
    r.text = Text(e, "string", "", 128, where);
    r.stateFlags = uint32_t(GetU64(e, "flags", platform::kDisplayAttachedToDesktop, 0xFFFFFFFF));
    r.id = Text(e, "id", "", 128, where);
    r.key = Text(e, "key", "", 128, where);
    // Has to follow the id and key assignments, from which PciEntries derives the registry path
    // and the video id.
    if (e.contains("pci") && !e["pci"].is_null()) PciEntries(e["pci"], r, m, where + ".pci");
    m.display.devices.push_back(r);
  }
}

// Builds the output in three layers: the raw bytes, the fields written over them in list order,
// then zeros up to "size". Bytes 01 02, a field at offset 4 of width 2 with value 0x1234 and size
// 8 give 01 02 00 00 34 12 00 00.
EscapeAnswer Answer(const json& a, const std::string& where) {
  if (!a.is_object()) throw MachineError(where + ": expected an object");
  RequireKnownKeys(a, {"result", "size", "bytes", "fields"}, where);
  EscapeAnswer answer;
  answer.result = a.contains("result") ? Signed(a["result"], where + ".result") : 0;
  answer.output = Bytes(a.contains("bytes") ? a["bytes"] : json(), where + ".bytes");
  auto f = a.find("fields");
  if (f != a.end() && !f->is_null()) {
    if (!f->is_array()) throw MachineError(where + ".fields: expected an array");
    for (const json& field : *f) {
      RequireKnownKeys(field, {"offset", "width", "value", "text"}, where + ".fields");
      size_t offset = size_t(GetU64(field, "offset", 0, 0xFFFF));
      if (field.contains("text")) {
        std::string t = GetString(field, "text", "");
        // Runs one step past the text to write a terminating zero: "AB" at offset 4 fills offsets
        // 4 to 6. A field with text ignores its width and value.
        for (size_t i = 0; i <= t.size(); ++i)
          Put(answer.output, offset + i, i < t.size() ? uint8_t(t[i]) : 0, 1);
        continue;
      }
      uint64_t width = GetU64(field, "width", 4, 8);
      if (width != 1 && width != 2 && width != 4 && width != 8)
        throw MachineError(where + ".fields.width: 1, 2, 4 or 8");
      Put(answer.output, offset, GetU64(field, "value", 0), size_t(width));
    }
  }
  // The default size is what the bytes and fields already take up. A smaller one is refused, so
  // the resize can only pad and never cuts data off.
  uint64_t size = GetU64(a, "size", answer.output.size(), 0x10000);
  if (size < answer.output.size()) throw MachineError(where + ".size: smaller than the bytes");
  answer.output.resize(size_t(size));
  return answer;
}

// Missing, null or false leaves the driver without the escape. True turns it on with no known
// queries, so the unknown-query result answers them; an object turns it on and may script both.
void Escape(const json& d, SimDisplay& display) {
  auto it = d.find("driver_escape");
  if (it == d.end() || it->is_null() || (it->is_boolean() && !it->get<bool>())) return;
  display.driverEscape = true;
  if (it->is_boolean()) return;
  if (!it->is_object()) throw MachineError("desktop.driver_escape: expected an object");
  RequireKnownKeys(*it, {"queries", "unknown_query_result"}, "desktop.driver_escape");
  if (it->contains("unknown_query_result"))
    display.unknownQueryResult =
        Signed((*it)["unknown_query_result"], "desktop.driver_escape.unknown_query_result");
  const json& q = Object(*it, "queries", "desktop.driver_escape");
  // JSON keys are text, so each code is parsed as a string value. Two keys that parse to the same
  // number leave one entry, the later one.
  for (auto& [code, answer] : q.items())
    display.queries[ToU32(json(code), "desktop.driver_escape.queries")] =
        Answer(answer, "desktop.driver_escape.queries." + code);
}

// Tells three cases apart: a missing block leaves directDrawFree unset, which stands for no
// library; "fail" means the library is there but creation is refused; an object, even an empty
// one, sets a free amount, 256 MiB by default.
void DirectDraw(const json& d, SimDisplay& display) {
  auto it = d.find("direct_draw");
  if (it == d.end() || it->is_null()) return;
  if (it->is_string() && it->get<std::string>() == "fail") {
    display.directDrawFails = true;
    return;
  }
  if (!it->is_object()) throw MachineError("desktop.direct_draw: an object or \"fail\"");
  RequireKnownKeys(*it, {"free_video_memory"}, "desktop.direct_draw");
  display.directDrawFree = GetU64(*it, "free_video_memory", 256ull << 20, 0xFFFFFFFF);
}

// Entries keep their order because each answers one call and the last one repeats: an object
// followed by "fail" succeeds once and fails from then on. A missing block leaves the sequence
// empty, which the model has its own answer for.
void Power(const json& d, SimPowerStatus& power) {
  auto it = d.find("power");
  if (it == d.end() || it->is_null()) return;
  if (!it->is_array()) throw MachineError("desktop.power: expected an array");
  for (const json& e : *it) {
    if (e.is_string() && e.get<std::string>() == "fail") {
      power.sequence.push_back(std::nullopt);
      continue;
    }
    if (!e.is_object()) throw MachineError("desktop.power: each entry an object or \"fail\"");
    RequireKnownKeys(e,
                     {"ac_line", "battery_flag", "battery_percent", "system_status",
                      "battery_life_seconds", "battery_full_life_seconds"},
                     "desktop.power");
    platform::PowerStatusRecord r;
    r.acLine = uint8_t(GetU64(e, "ac_line", 1, 255));
    r.batteryFlag = uint8_t(GetU64(e, "battery_flag", 128, 255));
    r.batteryPercent = uint8_t(GetU64(e, "battery_percent", 255, 255));
    r.systemStatus = uint8_t(GetU64(e, "system_status", 0, 255));
    r.batteryLifeSeconds = uint32_t(GetU64(e, "battery_life_seconds", 0xFFFFFFFF, 0xFFFFFFFF));
    r.batteryFullLifeSeconds =
        uint32_t(GetU64(e, "battery_full_life_seconds", 0xFFFFFFFF, 0xFFFFFFFF));
    power.sequence.push_back(r);
  }
}

void Memory(const json& d, SimSystem& system) {
  platform::MemoryStatusRecord r;
  r.memoryLoad = 50;
  r.totalPhysical = 8ull << 30;
  r.availablePhysical = 4ull << 30;
  auto it = d.find("memory");
  // Must be tested before Object(), which throws on a string. Returning here leaves system.memory
  // unassigned.
  if (it != d.end() && it->is_string() && it->get<std::string>() == "fail") return;
  const json& m = Object(d, "memory", "desktop");
  RequireKnownKeys(m,
                   {"memory_load", "total_physical", "available_physical", "total_page_file",
                    "available_page_file", "total_virtual", "available_virtual"},
                   "desktop.memory");
  r.memoryLoad = uint32_t(GetU64(m, "memory_load", r.memoryLoad, 100));
  r.totalPhysical = GetU64(m, "total_physical", r.totalPhysical);
  r.availablePhysical = GetU64(m, "available_physical", r.availablePhysical);
  // This also compares against defaults: a total of 2 GiB given alone is refused, because the
  // available amount is still 4 GiB.
  if (r.availablePhysical > r.totalPhysical)
    throw MachineError("desktop.memory.available_physical: above total_physical");
  // These defaults follow the values read above. With only total_physical set to 16 GiB, the total
  // page file becomes 17 GiB and the available one 5 GiB.
  r.totalPageFile = GetU64(m, "total_page_file", r.totalPhysical + (1ull << 30));
  r.availablePageFile = GetU64(m, "available_page_file", r.availablePhysical + (1ull << 30));
  r.totalVirtual = GetU64(m, "total_virtual", 0x7FFFFFFE0000ull);
  r.availableVirtual = GetU64(m, "available_virtual", r.totalVirtual - (1ull << 30));
  system.memory = r;
}

// Packs four characters into a register, the first in the low byte: "Simu" gives 0x756D6953.
// Positions past the end stay zero, and the uint8_t cast keeps characters above 0x7F from
// sign-extending into the higher bytes.
uint32_t Chars(const std::string& text, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    if (at + i < text.size()) v |= uint32_t(uint8_t(text[at + i])) << (8 * i);
  return v;
}

CpuidRegisters Registers(const json& v, const std::string& where) {
  if (!v.is_array() || v.size() != 4) throw MachineError(where + ": [eax, ebx, ecx, edx]");
  return {ToU32(v[0], where), ToU32(v[1], where), ToU32(v[2], where), ToU32(v[3], where)};
}

void Cpu(const json& d, SimSystem& system) {
  const json& c = Object(d, "cpu", "desktop");
  RequireKnownKeys(c, {"vendor", "brand", "max_basic_leaf", "leaves"}, "desktop.cpu");
  // At most 12 characters, which is what three registers of four hold.
  std::string vendor = Text(c, "vendor", "SimulatedCPU", 13, "desktop.cpu");
  auto b = c.find("brand");
  // An explicit null means a processor without a brand string, while a missing key gives the
  // default one. The limit of 48 characters is three leaves of 16.
  std::string brand = b != c.end() && b->is_null()
                          ? std::string()
                          : Text(c, "brand", "Simulated Processor 3.00GHz", 49, "desktop.cpu");
  uint32_t maxBasic = ToU32(json(GetU64(c, "max_basic_leaf", 1, 0xFFFFFFFF)), "desktop.cpu");
  // CPUID returns the vendor in the order EBX, EDX, ECX, but the record is laid out EAX, EBX, ECX,
  // EDX, hence offsets 0, 8, 4. "SimulatedCPU" puts "Simu" in EBX, "dCPU" in ECX and "late" in
  // EDX.
  system.cpuid[0] = {maxBasic, Chars(vendor, 0), Chars(vendor, 8), Chars(vendor, 4)};
  if (brand.empty()) {
    // Reporting 0x80000000 as the highest extended leaf tells a program that the brand leaves do
    // not exist.
    system.cpuid[0x80000000] = {0x80000000, 0, 0, 0};
  } else {
    system.cpuid[0x80000000] = {0x80000004, 0, 0, 0};
    // Each leaf takes the next 16 characters. The default brand puts "Simulated Proces" in
    // 0x80000002, "sor 3.00GHz" and zeros in 0x80000003, and only zeros in 0x80000004.
    for (uint32_t i = 0; i < 3; ++i)
      system.cpuid[0x80000002 + i] = {Chars(brand, 16 * i), Chars(brand, 16 * i + 4),
                                      Chars(brand, 16 * i + 8), Chars(brand, 16 * i + 12)};
  }
  // Applied last, so a listed leaf replaces all four registers of one built above from the vendor
  // or brand.
  const json& leaves = Object(c, "leaves", "desktop.cpu");
  for (auto& [leaf, regs] : leaves.items())
    system.cpuid[ToU32(json(leaf), "desktop.cpu.leaves")] =
        Registers(regs, "desktop.cpu.leaves." + leaf);
}

void Dialogs(const json& d, Machine::Impl& m) {
  // Read before the early returns below, so the directory applies without any dialog script too.
  // The model's present value is the fallback.
  m.fileDialogs.currentDirectory =
      GetString(d, "current_directory", m.fileDialogs.currentDirectory);
  auto it = d.find("file_dialogs");
  if (it == d.end() || it->is_null()) return;
  if (it->is_string() && it->get<std::string>() == "system") {
    m.systemFileDialogs = true;
    return;
  }
  if (!it->is_array()) throw MachineError("desktop.file_dialogs: an array or \"system\"");
  for (const json& e : *it) {
    FileDialogEntry entry;
    if (e.is_string() && e.get<std::string>() == "cancel") {
      // A default-constructed entry already is a cancel that fits either dialog.
      m.fileDialogs.script.push_back(entry);
      continue;
    }
    if (!e.is_object()) throw MachineError("desktop.file_dialogs: each entry an object");
    RequireKnownKeys(e, {"dialog", "path", "exists", "replace", "cancel", "error"},
                     "desktop.file_dialogs");
    entry.dialog = GetString(e, "dialog", "");
    if (!entry.dialog.empty() && entry.dialog != "open" && entry.dialog != "save")
      throw MachineError("desktop.file_dialogs.dialog: \"open\" or \"save\"");
    // "error" outranks "cancel", which outranks "path"; the keys that lose are not read. An entry
    // with "cancel" set to false still needs a path.
    if (e.contains("error")) {
      entry.kind = FileDialogEntry::Kind::kError;
      entry.error = ToU32(e["error"], "desktop.file_dialogs.error");
    } else if (GetBool(e, "cancel", false)) {
      entry.kind = FileDialogEntry::Kind::kCancel;
    } else {
      if (!e.contains("path")) throw MachineError("desktop.file_dialogs: path, cancel or error");
      entry.kind = FileDialogEntry::Kind::kChoose;
      entry.path = GetString(e, "path", "");
      // Left unset when missing or null, which makes the model ask the file system.
      if (e.contains("exists") && !e["exists"].is_null()) entry.exists = GetBool(e, "exists", true);
      entry.replace = GetBool(e, "replace", true);
    }
    m.fileDialogs.script.push_back(entry);
  }
}

}  // namespace

// The parts run even when the block is missing, since Memory and Cpu have defaults of their own to
// store. A MachineError part-way leaves `m` with whatever was read before it.
void BuildDesktop(const json& root, Machine::Impl& m) {
  static const json empty = json::object();
  auto it = root.find("desktop");
  // Both branches are const lvalues of the same type, so `d` refers to the original JSON and
  // nothing is copied; `empty` is static like the one in Object().
  const json& d = it == root.end() || it->is_null() ? empty : *it;
  if (!d.is_object()) throw MachineError("desktop: expected an object");
  RequireKnownKeys(d,
                   {"screen", "display_devices", "driver_escape", "direct_draw", "power", "memory",
                    "cpu", "current_directory", "file_dialogs", "restart"},
                   "desktop");
  Screen(d, m.display);
  Devices(d, m);
  Escape(d, m.display);
  DirectDraw(d, m.display);
  Power(d, m.power);
  Memory(d, m.system);
  Cpu(d, m.system);
  Dialogs(d, m);
}

}  // namespace sim
