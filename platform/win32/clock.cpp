#include <windows.h>

#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

uint64_t Counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return uint64_t(now.QuadPart);
}

uint64_t Frequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart > 0 ? uint64_t(f.QuadPart) : 1;
}

// Taken while the program loads, before main runs.
const uint64_t kProcessStart = Counter();

class PerfClock final : public Clock {
 public:
  uint64_t PerformanceCounter() override { return Counter(); }
  uint64_t PerformanceFrequency() override { return frequency_; }
  uint32_t MillisecondsSinceStart() override {
    uint64_t ticks = Counter() - kProcessStart;
    // Split so that ticks * 1000 cannot overflow however long the process runs.
    uint64_t ms = ticks / frequency_ * 1000 + ticks % frequency_ * 1000 / frequency_;
    return uint32_t(ms);
  }
  void SleepMs(uint32_t ms) override { Sleep(ms); }

 private:
  uint64_t frequency_ = Frequency();
};

}  // namespace

Clock& PerformanceClock() {
  static PerfClock clock;
  return clock;
}

}  // namespace platform::win32
