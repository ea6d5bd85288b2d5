#pragma once
// The Windows implementation of each service, one process-wide object apiece.
#include "platform/services.h"

namespace platform::win32 {

DriverTransport& DiagDriverTransport();
ApertureMapper& ViewAddressMapper();
Clock& PerformanceClock();
SystemInfo& NativeSystemInfo();
FirmwareTables& SystemFirmwareTables();
Registry& SystemRegistry();
Desktop& SystemDesktopServices();
Display& SystemDisplayServices();
PowerStatus& SystemPowerStatus();
FileDialogs& SystemFileDialogs();
SystemRestart& TokenSystemRestart();
HardwareAccessLock& GlobalHardwareAccessLock();

}  // namespace platform::win32
