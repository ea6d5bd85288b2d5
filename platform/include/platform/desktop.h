#pragma once
// The desktop program's calls into the system outside the hardware path: its own file and
// command line, the single-instance mutex, message boxes, resource libraries, the language,
// priorities and processor affinity. The dialog program's windows themselves are real windows
// on Windows; what they ask of the system beyond drawing goes through here, so that a test
// build can record it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum : uint32_t {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNo = 0x4,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

using ModuleHandle = void*;
using WindowHandle = void*;

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Full path of the running program file.
  virtual std::string ModulePath() = 0;
  virtual std::string CommandLine() = 0;
  // The user locale's three-letter language abbreviation ("ENU", "DEU").
  virtual std::string LanguageAbbreviation() = 0;
  // File names (no directory) in directory that match pattern ('?' and '*'), in system order.
  virtual std::vector<std::string> FindFiles(const std::string& directory,
                                             const std::string& pattern) = 0;
  // The full path of name on the system's search path.
  virtual std::optional<std::string> FindOnSearchPath(const std::string& name) = 0;
  // Maps a library by full path for its resources only: none of its code runs.
  virtual ModuleHandle LoadResourceLibrary(const std::string& fullPath) = 0;
  virtual void FreeResourceLibrary(ModuleHandle module) = 0;
  // Creates a named mutex owned by the caller; false when one of that name already existed.
  // The mutex stays open until ReleaseInstanceMutex.
  virtual bool CreateInstanceMutex(const std::string& name) = 0;
  virtual void ReleaseInstanceMutex() = 0;
  // A message box without owner; returns the button's id.
  virtual int ShowMessageBox(const std::string& text, const std::string& caption,
                             uint32_t type) = 0;
  virtual bool SetRealtimePriority() = 0;
  virtual bool ProcessAffinity(uint64_t* process, uint64_t* system) = 0;
  // Restricts the calling thread to the processors of mask.
  virtual bool SetThreadAffinity(uint64_t mask) = 0;
  virtual void RaiseThreadPriority() = 0;
  virtual bool ChangeDirectory(const std::string& path) = 0;
  // A message box owned by owner (nullptr: none), which stays disabled until the box is
  // closed, so nothing in it can start while the box is up. Returns the button's id, or 0 or
  // less when the system refuses the box (an owner that is not a window).
  // Desktops without windows show it as the ownerless box.
  virtual int ShowOwnedMessageBox(WindowHandle owner, const std::string& text,
                                  const std::string& caption, uint32_t type) {
    (void)owner;
    return ShowMessageBox(text, caption, type);
  }
};

}  // namespace platform
