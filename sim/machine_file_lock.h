#pragma once
// The hardware access lock of a simulated PC described by a machine file: a lock on the file
// "<machine file>.lock" beside it, so that two programs on one machine folder take turns as on
// one real PC, and programs on separate machines never wait on each other. The lock file stays
// behind; what holds the lock is the open file, which the system gives back when a holder ends.
#include <cstdint>
#include <filesystem>

#include "platform/access_lock.h"

namespace sim {

class MachineFileLock final : public platform::HardwareAccessLock {
 public:
  explicit MachineFileLock(std::filesystem::path machineFile);
  ~MachineFileLock() override;
  MachineFileLock(const MachineFileLock&) = delete;
  MachineFileLock& operator=(const MachineFileLock&) = delete;

  // A lock file that cannot be opened at all (a folder without the right to create it) gives
  // no lock to anyone: the access is granted.
  bool TryAcquire() override;
  void Release() override;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool held_ = false;
  intptr_t handle_ = -1;  // the open lock file (a descriptor, or a HANDLE on Windows)
};

}  // namespace sim
