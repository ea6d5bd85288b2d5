#pragma once
// A device that answers a board's ROM window itself, byte by byte, instead of the window
// showing an array: a serial-ROM controller that turns window accesses into commands for its
// chip, or a chip wired straight to the window.
#include <cstdint>

namespace sim {

class RomWindowDevice {
 public:
  virtual ~RomWindowDevice() = default;
  virtual uint8_t RomRead(uint64_t offset) = 0;
  virtual void RomWrite(uint64_t offset, uint8_t value) = 0;
};

}  // namespace sim
