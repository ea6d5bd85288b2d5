// The hardware access lock on Windows: a named mutex in the global namespace, so that flashers
// in every session of the machine see the same one.
#include <windows.h>

#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

constexpr char kLockName[] = "Global\\romforge_HardwareAccess";

class GlobalMutexLock final : public HardwareAccessLock {
 public:
  ~GlobalMutexLock() override { Release(); }

  bool TryAcquire() override {
    if (mutex_ != nullptr) return true;
    // Not owned at creation: a mutex that exists already is then only opened, and the wait
    // below decides for both cases alike. A mutex another account made may not be opened at
    // all; it is held by a flasher all the same.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, kLockName);
    if (mutex == nullptr) return false;
    const DWORD wait = WaitForSingleObject(mutex, 0);
    // Abandoned: its holder ended while holding it; now this process owns it.
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
      CloseHandle(mutex);
      return false;
    }
    mutex_ = mutex;
    return true;
  }

  void Release() override {
    if (mutex_ == nullptr) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    mutex_ = nullptr;
  }

 private:
  HANDLE mutex_ = nullptr;
};

}  // namespace

HardwareAccessLock& GlobalHardwareAccessLock() {
  static GlobalMutexLock lock;
  return lock;
}

}  // namespace platform::win32
