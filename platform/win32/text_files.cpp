#include <windows.h>

#include "platform/win32_programs.h"

namespace platform::win32 {
namespace {

// Strict decoding: a byte sequence the code page does not define fails rather than turning into
// a replacement character that could compare equal elsewhere.
bool Decode(UINT codePage, const std::string& bytes, std::wstring& out) {
  out.clear();
  if (bytes.empty()) return true;
  int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                              nullptr, 0);
  if (n <= 0) return false;
  out.assign(size_t(n), L'\0');
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                             out.data(), n) == n;
}

class SystemTextFilesImpl final : public TextFiles {
 public:
  std::string ToSystemCodePage(const std::string& text) override {
    if (text.empty()) return {};
    int wide = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    if (wide <= 0) return {};
    std::wstring utf16(size_t(wide), L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), int(text.size()), utf16.data(), wide);
    int n = WideCharToMultiByte(CP_ACP, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, utf16.data(), wide, out.data(), n, nullptr, nullptr);
    return out;
  }

  bool InterpreterReadsAlike(const std::string& bytes) override {
    // Without a console of its own the interpreter falls back to the OEM code page.
    UINT console = GetConsoleOutputCP();
    if (console == 0) console = GetOEMCP();
    std::wstring written, read;
    return Decode(CP_ACP, bytes, written) && Decode(console, bytes, read) && written == read;
  }

  bool WriteUnshared(const std::string& path, const std::string& bytes) override {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok =
        bytes.empty() || (WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                          written == bytes.size());
    return CloseHandle(file) && ok;
  }
};

}  // namespace

TextFiles& SystemTextFiles() {
  static SystemTextFilesImpl files;
  return files;
}

}  // namespace platform::win32
