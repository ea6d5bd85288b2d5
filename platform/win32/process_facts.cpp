#include "platform/process_facts.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/win32.h"

namespace platform {

bool StdinIsConsole() {
  return _isatty(_fileno(stdin)) != 0;
}

bool StdoutIsConsole() {
  return _isatty(_fileno(stdout)) != 0;
}

std::string ProgramFilePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return win32::WideToUtf8(path);
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
