// The simulated common file dialogs: each request is checked as the system checks it, then
// answered by the next scripted user action (or passed to the system's own dialogs).
#include <filesystem>
#include <system_error>

#include "sim/desktop/desktop_models.h"

namespace sim {

using namespace platform;

namespace {

std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos) return {};
  // A root keeps its backslash ("C:\").
  return path.substr(0, slash == 2 && path[1] == ':' ? 3 : slash);
}

std::string Describe(const FileDialogResult& r) {
  switch (r.answer) {
    case FileDialogAnswer::kOk:
      return "ok \"" + r.path + "\"";
    case FileDialogAnswer::kCancel:
      return "cancel";
    case FileDialogAnswer::kError:
      break;
  }
  return "error " + Hex(r.error);
}

}  // namespace

std::string SimFileDialogs::CurrentDirectory() {
  std::lock_guard<std::mutex> hold(lock_);
  std::string dir = system ? system->CurrentDirectory() : currentDirectory;
  journal_.Write("current-directory " + dir);
  return dir;
}

FileDialogResult SimFileDialogs::OpenFileName(const FileDialogRequest& request) {
  return Run("open", request);
}

FileDialogResult SimFileDialogs::SaveFileName(const FileDialogRequest& request) {
  return Run("save", request);
}

bool SimFileDialogs::Exists(const FileDialogEntry& entry) const {
  if (entry.exists) return *entry.exists;
  std::error_code ec;
  return std::filesystem::exists(entry.path, ec);
}

FileDialogResult SimFileDialogs::Run(const char* name, const FileDialogRequest& request) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::string dialog = name;
  journal_.Write(dialog + "-file-dialog owner=" + (request.owner ? "window" : "none") +
                 " flags=" + Hex(request.flags) + " initial=\"" + request.initialName +
                 "\" filter=\"" + request.filter + "\" max=" + std::to_string(request.maxPath));
  auto answer = [&](FileDialogResult r) {
    journal_.Write("  -> " + Describe(r));
    return r;
  };
  FileFilterPairs pairs;
  if (!ParseFileFilter(request.filter, &pairs) || request.maxPath < 2)
    return answer({FileDialogAnswer::kError, {}, kCdErrInitialization});
  if (request.initialName.size() >= request.maxPath)
    return answer({FileDialogAnswer::kError, {}, kFnErrBufferTooSmall});
  if (system) {
    FileDialogResult r =
        dialog == "save" ? system->SaveFileName(request) : system->OpenFileName(request);
    return answer(r);
  }
  while (!script.empty()) {
    FileDialogEntry entry = script.front();
    script.pop_front();
    if (!entry.dialog.empty() && entry.dialog != dialog) {
      journal_.Write("  script expected a " + entry.dialog + " dialog");
      return answer({FileDialogAnswer::kCancel, {}, 0});
    }
    if (entry.kind == FileDialogEntry::Kind::kCancel)
      return answer({FileDialogAnswer::kCancel, {}, 0});
    if (entry.kind == FileDialogEntry::Kind::kError)
      return answer({FileDialogAnswer::kError, {}, entry.error});
    // The system fails the dialog when the chosen name does not fit the caller's buffer.
    if (entry.path.size() >= request.maxPath)
      return answer({FileDialogAnswer::kError, {}, kFnErrBufferTooSmall});
    const bool exists = Exists(entry);
    // The dialog does not close on a name it must refuse: the user picks again.
    if (dialog == "open" && (request.flags & kOfnFileMustExist) && !exists) {
      journal_.Write("  refused \"" + entry.path + "\": file must exist");
      continue;
    }
    if ((request.flags & kOfnPathMustExist) && !entry.exists) {
      std::error_code ec;
      const std::string folder = Folder(entry.path);
      if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        journal_.Write("  refused \"" + entry.path + "\": path must exist");
        continue;
      }
    }
    if (dialog == "save" && (request.flags & kOfnOverwritePrompt) && exists) {
      journal_.Write("  overwrite-prompt \"" + entry.path + "\" " + (entry.replace ? "yes" : "no"));
      if (!entry.replace) continue;
    }
    if (!(request.flags & kOfnNoChangeDir) && !Folder(entry.path).empty())
      currentDirectory = Folder(entry.path);
    return answer({FileDialogAnswer::kOk, entry.path, 0});
  }
  journal_.Write("  script has no answer left");
  return answer({FileDialogAnswer::kCancel, {}, 0});
}

}  // namespace sim
