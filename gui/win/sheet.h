#pragma once
// The dialog program's window: a property sheet with the main page and the advanced page
// (shown and hidden with Alt+F6), the program icon and an About entry in its system menu.
#include <windows.h>

#include "gui/win/framework/dialog.h"
#include "gui/win/framework/property_sheet.h"
#include "gui/win/info_page.h"
#include "gui/win/main_page.h"

namespace gui {

class CAboutDlg : public ui::Dialog {
 public:
  CAboutDlg();
};

class CZuqBurnwellDlg : public ui::PropertySheet {
 public:
  CZuqBurnwellDlg();
  bool infoShown() const { return infoShown_ != 0; }

 protected:
  void OnInitDialog() override;
  bool PreTranslateMessage(MSG* msg) override;
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp, bool* handled) override;

 private:
  CBurnwellMain main_;
  CBurnwellInfo info_;
  HICON icon_ = nullptr;
  int infoShown_ = 0;
};

}  // namespace gui
