#include "gui/win/message_forms.h"

#include "gui/win/res/resource_ids.h"
#include "gui/win/texts.h"

namespace gui {
namespace {
constexpr UINT kTitle = 12, kContinue = 13, kYes = 14, kNo = 15, kOk = 16, kCancel = 17,
               kRetry = 18, kPowerText = 5;
}

MessageForm::MessageForm(int templateId, int textControl, UINT okCaption, UINT cancelCaption)
    : Dialog(templateId), okCaption_(okCaption), cancelCaption_(cancelCaption) {
  BindText(textControl, &text);
}

BOOL MessageForm::OnInitDialog() {
  SetWindowTextA(hwnd(), Text(kTitle).c_str());
  SetItemText(IDOK, Text(okCaption_));
  if (cancelCaption_ != 0) SetItemText(IDCANCEL, Text(cancelCaption_));
  UpdateData(false);
  return TRUE;
}

CInitialDlg::CInitialDlg() : MessageForm(IDD_INITIAL, IDC_INITIAL_TEXT, kYes, kNo) {}

COkDlg::COkDlg(int mode) : MessageForm(IDD_OK, IDC_OK_TEXT, kContinue, 0), oemMode(mode) {}

BOOL COkDlg::OnInitDialog() {
  okCaption_ = oemMode != 0 ? kOk : kContinue;
  return MessageForm::OnInitDialog();
}

CPowerDlg::CPowerDlg() : MessageForm(IDD_POWER, IDC_POWER_TEXT, kRetry, kCancel) {}

BOOL CPowerDlg::OnInitDialog() {
  text = Text(kPowerText);
  return MessageForm::OnInitDialog();
}

CSecondDlg::CSecondDlg() : MessageForm(IDD_SECOND, IDC_SECOND_TEXT, kContinue, kCancel) {}

}  // namespace gui
