#include <windows.h>

#include <vector>

#include "platform/win32_programs.h"

namespace platform::win32 {
namespace {

// How long the output of a finished interpreter is still read while a program it started keeps
// the pipe open.
constexpr DWORD kTailMs = 5000;
constexpr DWORD kChunk = 4095;

class CapturedProcesses final : public Processes {
 public:
  std::string ModuleFileName() override {
    char path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::string(path, n);
  }

  std::string SystemDirectory() override {
    char path[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::string(path, n);
  }

  bool RunCaptured(const std::string& application, const std::string& commandLine,
                   const std::function<void(const std::string&)>& onChunk) override {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    // Only the write end goes to the child; an inherited read end would keep the pipe alive.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    GetStartupInfoA(&startup);
    startup.cb = sizeof(startup);
    startup.dwFlags |= STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.lpReserved = nullptr;
    startup.lpDesktop = nullptr;
    startup.lpTitle = nullptr;
    startup.cbReserved2 = 0;
    startup.lpReserved2 = nullptr;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);

    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION child{};
    BOOL started = CreateProcessA(application.empty() ? nullptr : application.c_str(), line.data(),
                                  nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    CloseHandle(writeEnd);
    if (!started) {
      CloseHandle(readEnd);
      return false;
    }
    CloseHandle(child.hThread);

    bool ended = false;
    DWORD endedAt = 0;
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;
      if (available > 0) {
        char buffer[kChunk + 1] = {};
        DWORD got = 0;
        if (!ReadFile(readEnd, buffer, available < kChunk ? available : kChunk, &got, nullptr))
          break;
        onChunk(std::string(buffer, got));
        continue;
      }
      if (!ended) {
        if (WaitForSingleObject(child.hProcess, 20) == WAIT_OBJECT_0) {
          ended = true;
          endedAt = GetTickCount();
        }
      } else {
        if (GetTickCount() - endedAt >= kTailMs) break;
        Sleep(20);
      }
    }
    CloseHandle(child.hProcess);
    CloseHandle(readEnd);
    return true;
  }
};

}  // namespace

Processes& SystemProcesses() {
  static CapturedProcesses processes;
  return processes;
}

}  // namespace platform::win32
