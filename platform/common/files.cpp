// The POSIX side; platform/win32/files.cpp is the Windows one.
#if !defined(_WIN32)
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::FILE* OpenRegularFile(const std::string& path, const char* mode) {
  // O_NONBLOCK: opening a pipe that has no writer returns at once instead of waiting for one;
  // the type is then checked on what was opened, so nothing can be swapped in between.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

bool IsPlainFileOrAbsent(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

std::FILE* CreateFileBeside(const std::string& target, std::string& created) {
  for (int n = 0; n < 100; ++n) {
    const std::string name = target + ".~" + std::to_string(n) + ".tmp";
    // O_EXCL: never a file that exists, nor one a link points to.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
      close(fd);
      unlink(name.c_str());
      return nullptr;
    }
    created = name;
    return f;
  }
  return nullptr;
}

bool FlushToDisk(std::FILE* file) {
  return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool MoveFileOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace platform
#endif
