#pragma once
// A property sheet with pages from resource templates. It is created modeless and run by a
// loop of its own, so that the sheet sees keys (PreTranslateMessage) before they are
// dispatched; to its caller it behaves as a modal sheet.
#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <prsht.h>

#include <string>
#include <vector>

namespace ui {

class PropertyPage {
 public:
  explicit PropertyPage(int templateId) : templateId_(templateId) {}
  virtual ~PropertyPage() = default;
  HWND hwnd() const { return hwnd_; }
  DWORD& flags() { return flags_; }
  // A fresh page handle for the sheet (the sheet destroys it when the page is removed).
  HPROPSHEETPAGE Create();

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual bool OnCommand(int, int) { return false; }
  virtual INT_PTR OnMessage(UINT, WPARAM, LPARAM, bool* handled) {
    *handled = false;
    return 0;
  }

 private:
  static INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  int templateId_;
  DWORD flags_ = PSP_DEFAULT;
  HWND hwnd_ = nullptr;
};

class PropertySheet {
 public:
  explicit PropertySheet(std::string caption) : caption_(std::move(caption)) {}
  virtual ~PropertySheet() = default;
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  DWORD& flags() { return flags_; }
  HWND hwnd() const { return hwnd_; }
  // Before the sheet runs: the page joins the initial set; while it runs: added at the end.
  void AddPage(PropertyPage* page);
  void RemovePage(PropertyPage* page);
  int PageCount() const { return int(pages_.size()); }
  // Shows the sheet and runs until it closes; IDOK or IDCANCEL.
  INT_PTR DoModal();
  // The tab's text, at most 31 characters.
  void SetTabCaption(int index, const std::string& text);

 protected:
  virtual void OnInitDialog() {}
  // True when the message is consumed.
  virtual bool PreTranslateMessage(MSG*) { return false; }
  // The sheet window's messages; set handled to keep one from the sheet's own procedure.
  virtual LRESULT OnMessage(UINT, WPARAM, LPARAM, bool* handled) {
    *handled = false;
    return 0;
  }

 private:
  static int CALLBACK Callback(HWND, UINT, LPARAM);
  static LRESULT CALLBACK SheetProc(HWND, UINT, WPARAM, LPARAM);
  std::string caption_;
  DWORD flags_ = 0;
  HWND hwnd_ = nullptr;
  WNDPROC baseProc_ = nullptr;
  std::vector<PropertyPage*> pages_;
  INT_PTR result_ = IDCANCEL;
};

}  // namespace ui
