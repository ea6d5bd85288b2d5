#pragma once
// The simulated machine's time. Nothing in the simulation sleeps: waits move the clock forward,
// and so does every bus access and every read of the counter, so a loop that only polls the
// counter (or a register) still reaches its time-out, deterministically and at once.
#include <cstdint>

#include "platform/clock.h"

namespace sim {

struct ClockCosts {
  uint64_t accessNs = 1000;       // one driver request, port read or aperture access
  uint64_t counterReadNs = 1000;  // one PerformanceCounter / MillisecondsSinceStart call
  uint64_t frequency = 10000000;  // PerformanceFrequency, ticks per second
};

class VirtualClock final : public platform::Clock {
 public:
  explicit VirtualClock(ClockCosts costs = {}, uint64_t startNs = 0)
      : costs_(costs), nowNs_(startNs) {}

  // Virtual nanoseconds since the machine started; device models use it for busy times.
  uint64_t NowNs() const { return nowNs_; }
  void Advance(uint64_t ns) { nowNs_ += ns; }
  // Charges the cost of one bus access.
  void ChargeAccess() { nowNs_ += costs_.accessNs; }

  const ClockCosts& Costs() const { return costs_; }
  void SetCosts(const ClockCosts& costs) { costs_ = costs; }

  uint64_t PerformanceCounter() override;
  uint64_t PerformanceFrequency() override { return costs_.frequency; }
  uint32_t MillisecondsSinceStart() override;
  void SleepMs(uint32_t ms) override { nowNs_ += uint64_t(ms) * 1000000ull; }

 private:
  ClockCosts costs_;
  uint64_t nowNs_;
};

}  // namespace sim
