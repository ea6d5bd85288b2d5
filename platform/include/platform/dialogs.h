#pragma once
// Plain message boxes without an owner window, as a console program shows them.
#include <string>

namespace platform {

enum class BoxButtons { kOk, kOkCancel };
enum class BoxAnswer { kOk, kCancel, kClosed };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Texts are 8-bit in the system's ANSI code page. Returns once the user has closed the box.
  virtual BoxAnswer MessageBox(const std::string& text, const std::string& caption,
                               BoxButtons buttons) = 0;
};

}  // namespace platform
