#include "platform/driver_transport.h"

namespace platform {

bool DriverTransport::Open() {
  if (users_ == 0 && !OpenDevice()) return false;
  ++users_;
  return true;
}

void DriverTransport::Close() {
  if (users_ == 0) return;
  if (--users_ == 0) CloseDevice();
}

}  // namespace platform
