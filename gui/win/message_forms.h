#pragma once
// The four small two-button forms every message of the dialog program is shown in. The caller
// sets text, then runs the form modally; the result is IDOK or IDCANCEL.
#include <string>

#include "gui/win/framework/dialog.h"

namespace gui {

class MessageForm : public ui::Dialog {
 public:
  std::string text;

 protected:
  MessageForm(int templateId, int textControl, UINT okCaption, UINT cancelCaption);
  BOOL OnInitDialog() override;
  UINT okCaption_, cancelCaption_;
};

class CInitialDlg : public MessageForm {
 public:
  CInitialDlg();
};

class COkDlg : public MessageForm {
 public:
  // oemMode: the OEM mode the form is shown in; its one button says "Ok" in OEM modes, else
  // "Continue". It is read each time the form is shown.
  explicit COkDlg(int oemMode = 0);
  int oemMode;

 protected:
  BOOL OnInitDialog() override;
};

class CPowerDlg : public MessageForm {
 public:
  CPowerDlg();

 protected:
  BOOL OnInitDialog() override;
};

class CSecondDlg : public MessageForm {
 public:
  CSecondDlg();
};

}  // namespace gui
