#include "sim/machine_file_lock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace sim {

MachineFileLock::MachineFileLock(std::filesystem::path machineFile)
    : path_(std::filesystem::absolute(machineFile).concat(".lock")) {}

MachineFileLock::~MachineFileLock() {
  Release();
}

#if defined(_WIN32)

// The Windows test builds run under wine on the same folders: a byte-range lock, which
// another process's LockFileEx is refused while it is held.
bool MachineFileLock::TryAcquire() {
  if (held_) return true;
  HANDLE file = CreateFileW(path_.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    held_ = true;
    return true;
  }
  OVERLAPPED at{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  held_ = true;
  return true;
}

void MachineFileLock::Release() {
  if (handle_ != -1) {
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED at{};
    UnlockFileEx(file, 0, 1, 0, &at);
    CloseHandle(file);
  }
  handle_ = -1;
  held_ = false;
}

#else

bool MachineFileLock::TryAcquire() {
  if (held_) return true;
  int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A lock file made by another user may only be readable; a shared open is enough for flock.
  if (fd < 0) fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    held_ = true;
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  handle_ = fd;
  held_ = true;
  return true;
}

void MachineFileLock::Release() {
  if (handle_ != -1) close(int(handle_));  // closing the file gives the lock back
  handle_ = -1;
  held_ = false;
}

#endif

}  // namespace sim
