// The POSIX side; platform/win32/process_facts.cpp is the Windows one.
#if !defined(_WIN32)
#include "platform/process_facts.h"

#include <unistd.h>

#include <climits>

namespace platform {

bool StdinIsConsole() {
  return isatty(STDIN_FILENO) == 1;
}

bool StdoutIsConsole() {
  return isatty(STDOUT_FILENO) == 1;
}

std::string ProgramFilePath() {
  char path[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
  if (n <= 0) return {};
  return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace platform
#endif
