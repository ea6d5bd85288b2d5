#pragma once
// The diagnostic driver's device interface as the engine sees it: find and open the first
// present interface of the driver's class, then send control requests that carry one buffer
// used as both input and output.
#include <cstdint>

namespace platform {

// The transport is one per process and may serve several driver clients at once. Open and
// Close come in pairs: the first Open opens the device, each further one only counts another
// user, and the device is closed when the last of them closes, so one client going away does
// not end another's access.
class DriverTransport {
 public:
  virtual ~DriverTransport() = default;

  // Opens the first present device interface of the driver's class, or counts one more user
  // of the open device. False when there is none or it cannot be opened; no message is shown.
  bool Open();
  // Ends one user; the last one closes the handle. Without users it does nothing.
  void Close();
  // Sends one control request. The buffer is sent and received back with the same length.
  // False when the request fails; the buffer's contents are then unspecified.
  virtual bool Control(uint32_t code, uint8_t* buffer, uint32_t length) = 0;

 protected:
  // The device itself: opened when the first user comes, closed when the last one goes.
  virtual bool OpenDevice() = 0;
  virtual void CloseDevice() = 0;

 private:
  uint32_t users_ = 0;
};

}  // namespace platform
