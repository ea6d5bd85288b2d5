#pragma once
// The machine's power source and the thread's claim on staying awake: what the dialog program
// checks before it flashes and holds while it does.
#include <cstdint>

namespace platform {

// The system's power record. Each byte keeps the system's own codes, 255 meaning unknown.
struct PowerStatusRecord {
  uint8_t acLine = 255;          // 0 offline, 1 online, 255 unknown
  uint8_t batteryFlag = 255;     // bits: 1 high, 2 low, 4 critical, 8 charging; 128 no battery
  uint8_t batteryPercent = 255;  // 0 to 100, 255 unknown
  uint8_t systemStatus = 0;      // 1 while battery saver is on
  uint32_t batteryLifeSeconds = 0xFFFFFFFF;      // 0xFFFFFFFF unknown (or on AC)
  uint32_t batteryFullLifeSeconds = 0xFFFFFFFF;  // 0xFFFFFFFF unknown
};

enum : uint8_t { kAcOffline = 0, kAcOnline = 1, kPowerUnknown = 255, kBatteryNone = 128 };

// Execution-state flags of the calling thread.
enum : uint32_t {
  kEsSystemRequired = 0x00000001,
  kEsDisplayRequired = 0x00000002,
  kEsUserPresent = 0x00000004,  // not supported; refused in any combination
  kEsAwayModeRequired = 0x00000040,
  kEsContinuous = 0x80000000,
};

class PowerStatus {
 public:
  virtual ~PowerStatus() = default;
  // The current status; false (record untouched) when the system cannot report it.
  virtual bool GetSystemPowerStatus(PowerStatusRecord* status) = 0;
  // Tells the system the calling thread needs it (and the display) awake. With kEsContinuous
  // the state lasts until the next call with kEsContinuous; without it only the idle timers
  // are reset. Returns the thread's previous state, or 0 when the flags are refused (unknown
  // bits, kEsUserPresent, away mode without kEsContinuous); a refused call changes nothing.
  virtual uint32_t SetThreadExecutionState(uint32_t flags) = 0;
};

}  // namespace platform
