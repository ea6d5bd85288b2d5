#pragma once
#include <cstdint>

namespace platform {

// Native processor architecture codes as the system reports them.
enum : uint16_t {
  kArchIntel = 0,
  kArchIa64 = 6,
  kArchAmd64 = 9,
  kArchArm64 = 12,
  kArchUnknown = 0xFFFF,
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  virtual uint16_t NativeArchitecture() = 0;
  // True on Windows 6.2 (8 / Server 2012) or later.
  virtual bool IsWindows62OrLater() = 0;
};

}  // namespace platform
