#include <windows.h>
#undef MessageBox

#include "platform/win32_programs.h"

namespace platform::win32 {
namespace {

class OwnerlessBoxes final : public Dialogs {
 public:
  BoxAnswer MessageBox(const std::string& text, const std::string& caption,
                       BoxButtons buttons) override {
    UINT type = buttons == BoxButtons::kOkCancel ? MB_OKCANCEL : MB_OK;
    int answer = ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), type);
    if (answer == IDOK) return BoxAnswer::kOk;
    return answer == IDCANCEL ? BoxAnswer::kCancel : BoxAnswer::kClosed;
  }
};

}  // namespace

Dialogs& SystemDialogs() {
  static OwnerlessBoxes boxes;
  return boxes;
}

}  // namespace platform::win32
