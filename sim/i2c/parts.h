#pragma once
// The I2C side of a graphics board: one bus of devices (I2C EEPROMs, and any other
// sim::I2cDevice a model attaches), driven by the GPIO line pair, by the chip's I2C engine, or
// by both. The board owns the parts; the two front ends are register blocks of the board.
//
// Another device model joins the bus with Add(): it then sees every condition and byte that
// either front end puts on the wires, and answers like the EEPROMs do.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "sim/i2c/device.h"
#include "sim/i2c/eeprom.h"
#include "sim/i2c/engine.h"
#include "sim/i2c/gpio_lines.h"

namespace sim {

class I2cParts {
 public:
  explicit I2cParts(std::function<uint64_t()> now) : now_(std::move(now)) {}

  I2cBus& Bus() { return bus_; }
  std::function<uint64_t()> Now() const { return now_; }

  // Attaches the device to the bus and keeps it.
  template <class T>
  T& Add(std::unique_ptr<T> device) {
    T& d = *device;
    bus_.Attach(&d);
    devices_.push_back(std::move(device));
    return d;
  }
  I2cEeprom& AddEeprom(const I2cEepromConfig& config);
  void AddGpioLines(I2cGpioConfig config);
  void AddEngine(uint32_t base = I2cEngine::kDefaultBase);

  // In the order they were added; nullptr / empty for parts the board lacks.
  const std::vector<I2cEeprom*>& Eeproms() const { return eeproms_; }
  I2cGpioLines* GpioLines() { return lines_.get(); }
  I2cEngine* Engine() { return engine_.get(); }

 private:
  std::function<uint64_t()> now_;
  I2cBus bus_;
  std::vector<std::unique_ptr<I2cDevice>> devices_;
  std::vector<I2cEeprom*> eeproms_;
  std::unique_ptr<I2cGpioLines> lines_;
  std::unique_ptr<I2cEngine> engine_;
};

// The "i2c" object of a "gpu" device (docs/sim-machine.md, "I2C bus"); throws MachineError.
std::unique_ptr<I2cParts> I2cPartsFromJson(const nlohmann::json& obj,
                                           std::function<uint64_t()> now);

}  // namespace sim
