/*
 * Turns the JSON description of an I2C bus into a set of parts: EEPROM models, at most one GPIO
 * line pair and at most one engine, joined by one bus object and one time source. I2cPartsFromJson
 * leads: it checks the keys, adds the devices in array order, fills their contents, then adds the
 * two front ends. The parsers above it turn one JSON object each into a config struct and throw
 * MachineError on input they refuse.
 */
#include "sim/i2c/parts.h"

#include <stdexcept>
#include <string>

#include "sim/json_util.h"

namespace sim {

I2cEeprom& I2cParts::AddEeprom(const I2cEepromConfig& config) {
  I2cEeprom& e = Add(std::make_unique<I2cEeprom>(config, now_));
  // A second, non-owning list. The object itself is held by unique_ptr in devices_, so this
  // pointer stays good when that vector grows.
  eeproms_.push_back(&e);
  return e;
}

void I2cParts::AddGpioLines(I2cGpioConfig config) {
  // I2cPartsFromJson calls this at most once, so the check guards direct callers. A silent
  // replacement would destroy a line pair that GpioLines() may already have handed out.
  if (lines_) throw std::logic_error("I2cParts: one GPIO line pair");
  lines_ = std::make_unique<I2cGpioLines>(std::move(config), bus_, now_);
}

void I2cParts::AddEngine(uint32_t base) {
  if (engine_) throw std::logic_error("I2cParts: one I2C engine");
  engine_ = std::make_unique<I2cEngine>(base, bus_, now_);
}

namespace {

I2cEepromConfig EepromFromJson(const nlohmann::json& e, const std::string& where) {
  RequireKnownKeys(e,
                   {"kind", "address", "size", "page_size", "address_bytes", "write_cycle_us",
                    "contents", "write_protect", "never_ready"},
                   where);
  I2cEepromConfig c;
  // Bit 0 is the read/write bit of an I2C address byte, so it is dropped: 0xA1 is stored as 0xA0.
  c.deviceAddress = uint8_t(GetU64(e, "address", 0xA0, 0xFE) & 0xFE);
  c.size = uint32_t(GetU64(e, "size", 256, 65536));
  c.pageSize = uint32_t(GetU64(e, "page_size", 8, 65536));
  // Needs c.size, so it must follow that read. By default a 256-byte part gets one address byte
  // and a 4096-byte part gets two.
  c.addressBytes = int(GetU64(e, "address_bytes", c.size > 2048 ? 2 : 1, 2));
  c.writeCycleNs = GetU64(e, "write_cycle_us", 5000, 1000000) * 1000;
  c.writeProtect = GetBool(e, "write_protect", false);
  c.neverReady = GetBool(e, "never_ready", false);
  return c;
}

I2cLinePin PinFromJson(const nlohmann::json& obj, const char* key) {
  const std::string where = std::string("i2c.gpio.") + key;
  if (!obj.contains(key)) throw MachineError(where + ": required");
  const nlohmann::json& p = obj[key];
  if (!p.is_object()) throw MachineError(where + ": expected an object");
  RequireKnownKeys(p, {"register", "bit", "invert"}, where);
  if (!p.contains("register")) throw MachineError(where + ".register: required");
  I2cLinePin pin;
  pin.reg = ToU32(p["register"], where + ".register");
  // The low two bits must be clear: 0x1004 passes, 0x1006 is refused.
  if (pin.reg & 3) throw MachineError(where + ".register: a dword offset");
  pin.bit = uint32_t(GetU64(p, "bit", 0, 31));
  pin.invert = GetBool(p, "invert", false);
  return pin;
}

I2cGpioConfig GpioFromJson(const nlohmann::json& g) {
  if (!g.is_object()) throw MachineError("i2c.gpio: expected an object");
  RequireKnownKeys(g, {"clock_out", "data_out", "clock_in", "data_in", "registers", "stretch_ns"},
                   "gpu.i2c.gpio");
  I2cGpioConfig c;
  c.clockOut = PinFromJson(g, "clock_out");
  c.dataOut = PinFromJson(g, "data_out");
  c.clockIn = PinFromJson(g, "clock_in");
  c.dataIn = PinFromJson(g, "data_in");
  c.stretchNs = GetU64(g, "stretch_ns", 0);
  // Released lines at power-up unless the registers say otherwise.
  auto idle = [&](const I2cLinePin& p) {
    // An inverted pin is released at 0, so its bit stays clear. The OR lets both lines share a
    // register: bits 0 and 1, not inverted, give 3.
    if (!p.invert) c.registers[p.reg] |= 1u << p.bit;
  };
  idle(c.clockOut);
  idle(c.dataOut);
  // Comes after the idle levels, because an entry here replaces the whole register value, idle
  // bits included.
  if (auto r = g.find("registers"); r != g.end()) {
    if (!r->is_object()) throw MachineError("i2c.gpio.registers: expected an object");
    for (auto it = r->begin(); it != r->end(); ++it)
      c.registers[ToU32(nlohmann::json(it.key()), "i2c.gpio.registers")] =
          ToU32(it.value(), "i2c.gpio.registers." + it.key());
  }
  return c;
}

}  // namespace

std::unique_ptr<I2cParts> I2cPartsFromJson(const nlohmann::json& obj,
                                           std::function<uint64_t()> now) {
  if (!obj.is_object()) throw MachineError("i2c: expected an object");
  RequireKnownKeys(obj, {"devices", "gpio", "engine"}, "gpu.i2c");
  auto parts = std::make_unique<I2cParts>(std::move(now));
  if (auto d = obj.find("devices"); d != obj.end()) {
    if (!d->is_array()) throw MachineError("i2c.devices: expected an array");
    for (size_t i = 0; i < d->size(); ++i) {
      const nlohmann::json& e = (*d)[i];
      const std::string where = "gpu.i2c.devices[" + std::to_string(i) + "]";
      if (!e.is_object()) throw MachineError(where + ": expected an object");
      // Device kinds of the bus; another model adds its kind here.
      const std::string kind = GetString(e, "kind", "eeprom");
      if (kind != "eeprom")
        throw MachineError(where + ".kind: expected eeprom, not \"" + kind + "\"");
      I2cEepromConfig c = EepromFromJson(e, where);
      I2cEeprom* eeprom;
      // The EEPROM model refuses bad arguments without knowing its place in the file; the rethrow
      // adds the array index.
      try {
        eeprom = &parts->AddEeprom(c);
      } catch (const std::invalid_argument& x) {
        throw MachineError(where + ": " + x.what());
      }
      if (auto b = e.find("contents"); b != e.end()) {
        // The length is checked before the copy, since the loop indexes Contents() directly. A
        // shorter array leaves the remaining bytes as the model set them.
        if (!b->is_array() || b->size() > c.size)
          throw MachineError(where + ".contents: expected an array of at most size bytes");
        for (size_t k = 0; k < b->size(); ++k)
          eeprom->Contents()[k] = ToByte((*b)[k], where + ".contents");
      }
    }
  }
  if (auto g = obj.find("gpio"); g != obj.end()) parts->AddGpioLines(GpioFromJson(*g));
  if (auto e = obj.find("engine"); e != obj.end()) {
    if (!e->is_object()) throw MachineError("i2c.engine: expected an object");
    RequireKnownKeys(*e, {"base"}, "gpu.i2c.engine");
    uint32_t base = uint32_t(GetU64(*e, "base", I2cEngine::kDefaultBase, 0xFFFFFFF0));
    if (base & 3) throw MachineError("i2c.engine.base: a dword offset");
    parts->AddEngine(base);
  }
  return parts;
}

}  // namespace sim
