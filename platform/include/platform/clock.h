#pragma once
#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // High-resolution counter and its ticks per second.
  virtual uint64_t PerformanceCounter() = 0;
  virtual uint64_t PerformanceFrequency() = 0;
  // Milliseconds since the process started (wraps at 32 bits like the system's tick count).
  virtual uint32_t MillisecondsSinceStart() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

}  // namespace platform
