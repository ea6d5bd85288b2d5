#include <windows.h>

#include <algorithm>

#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

// Characters of the longest path Windows knows, with its terminating zero.
constexpr std::size_t kLongestPath = 32768;

class SystemDesktop final : public Desktop {
 public:
  std::string ModulePath() override {
    // A program folder may be deeper than MAX_PATH: the buffer grows to the longest path the
    // system has. A name that fills the buffer was cut short.
    std::string path(MAX_PATH, '\0');
    for (;;) {
      const DWORD n = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
      if (n == 0) return {};
      if (n < path.size()) {
        path.resize(n);
        return path;
      }
      if (path.size() >= kLongestPath) return {};
      path.resize(std::min(path.size() * 2, kLongestPath));
    }
  }
  std::string CommandLine() override { return GetCommandLineA(); }
  std::string LanguageAbbreviation() override {
    char abbrev[16] = {};
    if (GetLocaleInfoA(GetUserDefaultLCID(), LOCALE_SABBREVLANGNAME, abbrev, sizeof abbrev) == 0)
      return {};
    return abbrev;
  }
  std::vector<std::string> FindFiles(const std::string& directory,
                                     const std::string& pattern) override {
    std::vector<std::string> out;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((directory + pattern).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(data.cFileName);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return out;
  }
  std::optional<std::string> FindOnSearchPath(const std::string& name) override {
    char path[MAX_PATH + 1] = {};
    DWORD n = SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, path, nullptr);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    return std::string(path, n);
  }
  ModuleHandle LoadResourceLibrary(const std::string& fullPath) override {
    return LoadLibraryExA(fullPath.c_str(), nullptr,
                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }
  void FreeResourceLibrary(ModuleHandle module) override {
    FreeLibrary(static_cast<HMODULE>(module));
  }
  bool CreateInstanceMutex(const std::string& name) override {
    mutex_ = CreateMutexA(nullptr, TRUE, name.c_str());
    return !(mutex_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS);
  }
  void ReleaseInstanceMutex() override {
    if (mutex_ != nullptr) CloseHandle(mutex_);
    mutex_ = nullptr;
  }
  int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t type) override {
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), type);
  }
  int ShowOwnedMessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                          uint32_t type) override {
    return MessageBoxA(static_cast<HWND>(owner), text.c_str(), caption.c_str(), type);
  }
  bool SetRealtimePriority() override {
    return SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS) != FALSE;
  }
  bool ProcessAffinity(uint64_t* process, uint64_t* system) override {
    DWORD_PTR p = 0, s = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &p, &s)) return false;
    *process = p;
    *system = s;
    return true;
  }
  bool SetThreadAffinity(uint64_t mask) override {
    return SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(mask)) != 0;
  }
  void RaiseThreadPriority() override {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  }
  bool ChangeDirectory(const std::string& path) override {
    return SetCurrentDirectoryA(path.c_str()) != FALSE;
  }

 private:
  HANDLE mutex_ = nullptr;
};

}  // namespace

Desktop& SystemDesktopServices() {
  static SystemDesktop desktop;
  return desktop;
}

}  // namespace platform::win32
