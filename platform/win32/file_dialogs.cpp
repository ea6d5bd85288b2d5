// The system's common file dialogs and current directory.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include <vector>

#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

// The filter as the system reads it: each part ended by a NUL, the list by a further NUL.
bool SystemFilter(const std::string& text, std::string* filter) {
  FileFilterPairs pairs;
  if (!ParseFileFilter(text, &pairs)) return false;
  filter->clear();
  for (const auto& [description, pattern] : pairs) {
    filter->append(description).push_back('\0');
    filter->append(pattern).push_back('\0');
  }
  if (!filter->empty()) filter->push_back('\0');
  return true;
}

class CommonFileDialogs final : public FileDialogs {
 public:
  std::string CurrentDirectory() override {
    DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return {};
    std::vector<char> path(needed + 1, '\0');
    DWORD n = GetCurrentDirectoryA(DWORD(path.size()), path.data());
    if (n == 0 || n >= path.size()) return {};
    return std::string(path.data(), n);
  }
  FileDialogResult OpenFileName(const FileDialogRequest& request) override {
    return Run(request, false);
  }
  FileDialogResult SaveFileName(const FileDialogRequest& request) override {
    return Run(request, true);
  }

 private:
  static FileDialogResult Run(const FileDialogRequest& request, bool save) {
    std::string filter;
    if (!SystemFilter(request.filter, &filter) || request.maxPath < 2)
      return {FileDialogAnswer::kError, {}, kCdErrInitialization};
    if (request.initialName.size() >= request.maxPath)
      return {FileDialogAnswer::kError, {}, kFnErrBufferTooSmall};
    std::vector<char> name(request.maxPath, '\0');
    request.initialName.copy(name.data(), request.initialName.size());
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = static_cast<HWND>(request.owner);
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = request.maxPath;
    // The explorer-style dialog, resizable, as the platform's dialog class always asks for.
    ofn.Flags = request.flags | OFN_EXPLORER | OFN_ENABLESIZING;
    BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (ok) return {FileDialogAnswer::kOk, std::string(name.data()), 0};
    DWORD error = CommDlgExtendedError();
    if (error == 0) return {FileDialogAnswer::kCancel, {}, 0};
    return {FileDialogAnswer::kError, {}, error};
  }
};

}  // namespace

FileDialogs& SystemFileDialogs() {
  static CommonFileDialogs dialogs;
  return dialogs;
}

}  // namespace platform::win32
