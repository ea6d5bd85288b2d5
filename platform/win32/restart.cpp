// The restart request through the process token and ExitWindowsEx.
#include <windows.h>

#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

class TokenRestart final : public SystemRestart {
 public:
  std::optional<Token> OpenProcessToken(uint32_t* error) override {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
      *error = GetLastError();
      return std::nullopt;
    }
    return Token(reinterpret_cast<uintptr_t>(token));
  }

  void CloseToken(Token token) override { CloseHandle(Handle(token)); }

  std::optional<uint64_t> LookupPrivilegeValue(const std::string& name, uint32_t* error) override {
    LUID luid{};
    if (!LookupPrivilegeValueA(nullptr, name.c_str(), &luid)) {
      *error = GetLastError();
      return std::nullopt;
    }
    return uint64_t(uint32_t(luid.HighPart)) << 32 | luid.LowPart;
  }

  uint32_t AdjustTokenPrivilege(Token token, uint64_t luid, bool enable) override {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid.LowPart = DWORD(luid);
    privileges.Privileges[0].Luid.HighPart = LONG(luid >> 32);
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    // Success leaves the last error alone unless not every privilege was assigned; start from 0
    // so that a stale error of an earlier call does not read as a failure.
    SetLastError(0);
    AdjustTokenPrivileges(Handle(token), FALSE, &privileges, 0, nullptr, nullptr);
    return GetLastError();
  }

  uint32_t RequestRestart() override {
    if (ExitWindowsEx(EWX_REBOOT, 0)) return 0;
    return GetLastError();
  }

 private:
  static HANDLE Handle(Token token) { return reinterpret_cast<HANDLE>(uintptr_t(token)); }
};

}  // namespace

SystemRestart& TokenSystemRestart() {
  static TokenRestart restart;
  return restart;
}

}  // namespace platform::win32
