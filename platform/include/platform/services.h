#pragma once
// The process-wide set of platform services. The programs install the real Windows ones or a
// simulated machine at start; tests install their own.
#include "platform/access_lock.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/display.h"
#include "platform/driver_transport.h"
#include "platform/file_dialogs.h"
#include "platform/firmware_tables.h"
#include "platform/memory_view.h"
#include "platform/power_status.h"
#include "platform/registry.h"
#include "platform/restart.h"
#include "platform/system_info.h"

namespace platform {

struct Services {
  DriverTransport* driver = nullptr;
  ApertureMapper* apertures = nullptr;
  Clock* clock = nullptr;
  SystemInfo* system = nullptr;
  FirmwareTables* firmware = nullptr;
  Registry* registry = nullptr;
  Desktop* desktop = nullptr;
  // The dialog program's view of the desktop and the machine's power.
  Display* display = nullptr;
  PowerStatus* powerStatus = nullptr;
  FileDialogs* fileDialogs = nullptr;
  SystemRestart* restart = nullptr;
  // Held while the hardware access is open (hwaccess).
  HardwareAccessLock* accessLock = nullptr;
};

// Never null members: services that were not installed are stand-ins that report
// "nothing there" (no driver, no tables, empty registry, a real monotonic clock, no screen
// or display devices, power status, memory status and file dialogs that cannot be had, a
// restart that is refused, a hardware access lock that is always free: there is no other
// program to share it with).
const Services& Current();
// Installs the given services; null members fall back to the stand-ins. Returns the previous set.
Services Install(const Services& services);

// Restores the previous services when it goes out of scope (for tests).
class ScopedServices {
 public:
  explicit ScopedServices(const Services& services) : previous_(Install(services)) {}
  ~ScopedServices() { Install(previous_); }
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services previous_;
};

}  // namespace platform
