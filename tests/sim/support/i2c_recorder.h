#pragma once
// A bus device that writes down the conditions and bytes it sees ("S", "P", "W<byte>", and "A"
// or "N" for the controller's answer to a read byte) and answers as the test sets it.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/i2c/device.h"

namespace simtest {

class I2cRecorder final : public sim::I2cDevice {
 public:
  void Start() override { events.push_back("S"); }
  void Stop() override { events.push_back("P"); }
  bool Write(uint8_t b) override {
    events.push_back("W" + std::to_string(b));
    return ack && b != nackOn;
  }
  uint8_t Read() override {
    const uint8_t b = next;
    next = uint8_t(next + step);
    return b;
  }
  void ReadAcknowledged(bool a) override { events.push_back(a ? "A" : "N"); }
  bool HoldsClock() override { return holdClock; }

  std::vector<std::string> events;
  bool ack = true;
  int nackOn = -1;  // a byte it refuses while `ack` holds
  bool holdClock = false;
  uint8_t next = 0x5A;  // the byte the next read gives
  uint8_t step = 0;     // added to `next` after each read
};

}  // namespace simtest
