#pragma once
// The diagnostic driver's device interface as the engine sees it: find and open the first
// present interface of the driver's class, then send control requests that carry one buffer
// used as both input and output.
#include <cstdint>

namespace platform {

class DriverTransport {
 public:
  virtual ~DriverTransport() = default;

  // Opens the first present device interface of the driver's class. False when there is none
  // or it cannot be opened; no message is shown.
  virtual bool Open() = 0;
  // Closes the handle if one is open.
  virtual void Close() = 0;
  // Sends one control request. The buffer is sent and received back with the same length.
  // False when the request fails; the buffer's contents are then unspecified.
  virtual bool Control(uint32_t code, uint8_t* buffer, uint32_t length) = 0;
};

}  // namespace platform
