#pragma once
// The common open- and save-file dialogs and the current directory their default names start
// from.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"

namespace platform {

// Dialog flags as the system defines them.
enum : uint32_t {
  kOfnOverwritePrompt = 0x00000002,
  kOfnHideReadOnly = 0x00000004,
  kOfnNoChangeDir = 0x00000008,
  kOfnPathMustExist = 0x00000800,
  kOfnFileMustExist = 0x00001000,
};

// Extended errors of a failed dialog.
enum : uint32_t {
  kFnErrBufferTooSmall = 0x3003,
  kFnErrInvalidFilename = 0x3002,
  kCdErrInitialization = 0x0002,
};

struct FileDialogRequest {
  WindowHandle owner = nullptr;  // disabled while the dialog is shown
  uint32_t flags = 0;
  std::string initialName;  // full path or name the dialog starts with
  // Pairs of description and pattern, each part ended by '|', the list by a further '|':
  // "All Files (*.*)|*.*||".
  std::string filter;
  // Characters of the caller's name buffer, terminator included (at least 2). A chosen path
  // that does not fit fails the dialog with kFnErrBufferTooSmall.
  uint32_t maxPath = 2048;
};

enum class FileDialogAnswer { kOk, kCancel, kError };

struct FileDialogResult {
  FileDialogAnswer answer = FileDialogAnswer::kCancel;
  std::string path;    // the chosen full path (kOk only)
  uint32_t error = 0;  // the extended error (kError only)
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The process's current directory, without a trailing backslash unless it is a root;
  // empty when it cannot be read.
  virtual std::string CurrentDirectory() = 0;
  // Runs the dialog modally. Without kOfnNoChangeDir a chosen file also becomes the current
  // directory's folder. A request the system refuses (malformed filter, initial name longer
  // than maxPath) fails with kError.
  virtual FileDialogResult OpenFileName(const FileDialogRequest& request) = 0;
  virtual FileDialogResult SaveFileName(const FileDialogRequest& request) = 0;
};

using FileFilterPairs = std::vector<std::pair<std::string, std::string>>;

// The description/pattern pairs of a request's filter; false for a filter the system cannot
// take: parts that are empty, a description without pattern, or no closing "||" (the system
// would read past its end). An empty filter has no pairs.
bool ParseFileFilter(const std::string& filter, FileFilterPairs* pairs);

}  // namespace platform
