#include "platform/win32.h"
#include "platform/win32/service_parts.h"

namespace platform::win32 {

Services SystemServices() {
  return Services{&DiagDriverTransport(),   &ViewAddressMapper(),     &PerformanceClock(),
                  &NativeSystemInfo(),      &SystemFirmwareTables(),  &SystemRegistry(),
                  &SystemDesktopServices(), &SystemDisplayServices(), &SystemPowerStatus(),
                  &SystemFileDialogs(),     &TokenSystemRestart(),    &GlobalHardwareAccessLock()};
}

Services InstallServices() {
  return Install(SystemServices());
}

}  // namespace platform::win32
