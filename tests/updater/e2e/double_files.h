#pragma once
// Small file helpers the test doubles share: files beside a module, read and written whole.
#include <windows.h>

#include <cstdio>
#include <string>

namespace doubles {

// The folder (with its trailing backslash) of the module that holds `address`.
inline std::string FolderOf(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      static_cast<LPCSTR>(address), &module);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  std::string text(path);
  return text.substr(0, text.find_last_of('\\') + 1);
}

inline bool ReadWhole(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, got);
  std::fclose(f);
  return true;
}

inline void WriteWhole(const std::string& path, const std::string& bytes, const char* mode = "wb") {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The value of "key value" in a control file's lines; `fallback` when it has none.
inline std::string Setting(const std::string& control, const std::string& key,
                           const std::string& fallback = "") {
  size_t at = 0;
  while (at < control.size()) {
    size_t end = control.find('\n', at);
    if (end == std::string::npos) end = control.size();
    std::string line = control.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size() + 1, key + " ") == 0) return line.substr(key.size() + 1);
    if (line == key) return "1";
    at = end + 1;
  }
  return fallback;
}

}  // namespace doubles
