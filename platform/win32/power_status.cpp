// The power record and the execution state, as the system reports and keeps them.
#include <windows.h>

#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

class SystemPowerStatusService final : public PowerStatus {
 public:
  bool GetSystemPowerStatus(PowerStatusRecord* status) override {
    SYSTEM_POWER_STATUS s{};
    if (!::GetSystemPowerStatus(&s)) return false;
    status->acLine = s.ACLineStatus;
    status->batteryFlag = s.BatteryFlag;
    status->batteryPercent = s.BatteryLifePercent;
    status->systemStatus = s.Reserved1;  // the system-status byte (battery saver)
    status->batteryLifeSeconds = s.BatteryLifeTime;
    status->batteryFullLifeSeconds = s.BatteryFullLifeTime;
    return true;
  }
  uint32_t SetThreadExecutionState(uint32_t flags) override {
    return ::SetThreadExecutionState(EXECUTION_STATE(flags));
  }
};

}  // namespace

PowerStatus& SystemPowerStatus() {
  static SystemPowerStatusService power;
  return power;
}

}  // namespace platform::win32
