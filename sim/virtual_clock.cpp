#include "sim/virtual_clock.h"

namespace sim {

uint64_t VirtualClock::PerformanceCounter() {
  nowNs_ += costs_.counterReadNs;
  const uint64_t f = costs_.frequency;
  // Split so that nanoseconds times ticks per second cannot overflow.
  return nowNs_ / 1000000000ull * f + nowNs_ % 1000000000ull * f / 1000000000ull;
}

uint32_t VirtualClock::MillisecondsSinceStart() {
  nowNs_ += costs_.counterReadNs;
  return uint32_t(nowNs_ / 1000000ull);
}

}  // namespace sim
