// The simulated power source (a scripted sequence of records) and the per-thread execution
// state with the system's rules for its flags.
#include <algorithm>

#include "sim/desktop/desktop_models.h"

namespace sim {

using namespace platform;

bool SimPowerStatus::GetSystemPowerStatus(PowerStatusRecord* status) {
  std::lock_guard<std::mutex> hold(lock_);
  std::optional<PowerStatusRecord> now;
  if (sequence.empty()) {
    now = PowerStatusRecord{};
    now->acLine = kAcOnline;
    now->batteryFlag = kBatteryNone;
  } else {
    now = sequence[std::min(calls_, sequence.size() - 1)];
  }
  ++calls_;
  if (!now) {
    journal_.Write("power-status failed");
    return false;
  }
  *status = *now;
  journal_.Write("power-status ac=" + std::to_string(now->acLine) +
                 " battery-flag=" + std::to_string(now->batteryFlag) +
                 " percent=" + std::to_string(now->batteryPercent));
  return true;
}

uint32_t SimPowerStatus::SetThreadExecutionState(uint32_t flags) {
  std::lock_guard<std::mutex> hold(lock_);
  constexpr uint32_t kKnown =
      kEsSystemRequired | kEsDisplayRequired | kEsUserPresent | kEsAwayModeRequired | kEsContinuous;
  const bool refused = (flags & ~kKnown) != 0 || (flags & kEsUserPresent) != 0 ||
                       ((flags & kEsAwayModeRequired) != 0 && (flags & kEsContinuous) == 0);
  if (refused) {
    journal_.Write("execution-state " + Hex(flags) + " refused");
    return 0;
  }
  auto [it, fresh] = states_.try_emplace(std::this_thread::get_id(), kEsContinuous);
  const uint32_t previous = it->second;
  // Without the continuous flag the call only resets the idle timers once.
  if (flags & kEsContinuous) it->second = flags;
  journal_.Write("execution-state " + Hex(flags) + " previous=" + Hex(previous));
  return previous;
}

uint32_t SimPowerStatus::ExecutionState(std::thread::id thread) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = states_.find(thread);
  return it == states_.end() ? kEsContinuous : it->second;
}

}  // namespace sim
