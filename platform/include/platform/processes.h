#pragma once
// The running program's own facts and child processes whose output is captured.
#include <functional>
#include <string>

namespace platform {

class Processes {
 public:
  virtual ~Processes() = default;
  // The running program's module file name (ANSI, at most 260 characters); empty on failure.
  virtual std::string ModuleFileName() = 0;
  // The system directory without a trailing backslash, e.g. C:\windows\system32.
  virtual std::string SystemDirectory() = 0;
  // Starts `application` with `commandLine` (its standard output and error on one pipe, window
  // hidden, the caller's console, environment and directory) and hands every chunk read (at
  // most 4,095 bytes) to `onChunk`. Returns false when the pipe or the process could not be
  // created. Returns once the pipe has broken, or a bounded time after the process ended while
  // something else still holds the pipe open.
  virtual bool RunCaptured(const std::string& application, const std::string& commandLine,
                           const std::function<void(const std::string&)>& onChunk) = 0;
};

}  // namespace platform
