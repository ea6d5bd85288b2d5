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
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

  // Copies the bound members into the controls (false) or the controls into them (true):
  // texts of edits and statics, check states of buttons.
  void UpdateData(bool fromControls);
  void BindText(int controlId, std::string* member) { texts_.push_back({controlId, member}); }
  void BindCheck(int controlId, int* member) { checks_.push_back({controlId, member}); }

 protected:
  friend class PropertySheet;
  virtual BOOL OnInitDialog() { return TRUE; }
  // Each time the sheet shows the page; false keeps the page from being shown.
  virtual bool OnSetActive() { return true; }
  virtual bool OnCommand(int, int) { return false; }
  virtual INT_PTR OnMessage(UINT, WPARAM, LPARAM, bool* handled) {
    *handled = false;
    return 0;
  }

 private:
  static INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  template <typename T>
  struct Binding {
    int id;
    T* member;
  };
  int templateId_;
  DWORD flags_ = PSP_DEFAULT;
  HWND hwnd_ = nullptr;
  std::vector<Binding<std::string>> texts_;
  std::vector<Binding<int>> checks_;
};

class PropertySheet {
 public:
  explicit PropertySheet(std::string caption) : caption_(std::move(caption)) {}
  virtual ~PropertySheet() = default;
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  DWORD& flags() { return flags_; }
  HWND hwnd() const { return hwnd_; }
  // The sheet window's messages that belong to a page (power events) are given to it.
  void RouteToPage(PropertyPage* page) { routed_ = page; }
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
  PropertyPage* routed_ = nullptr;
  INT_PTR result_ = IDCANCEL;
};

}  // namespace ui
