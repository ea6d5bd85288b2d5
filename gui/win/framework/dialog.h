#pragma once
// A dialog window built from a resource template of the program, run modally or modelessly.
// Members bound to controls are copied into them before the dialog shows (UpdateData(false))
// and back on request.
#include <windows.h>

#include <string>
#include <vector>

namespace ui {

class Dialog {
 public:
  explicit Dialog(int templateId) : templateId_(templateId) {}
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // IDOK, IDCANCEL or what EndDialog was given; -1 when the template is missing.
  INT_PTR DoModal(HWND owner = nullptr);
  bool CreateModeless(HWND owner = nullptr);
  void Destroy();
  HWND hwnd() const { return hwnd_; }
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

  // Copies the bound members into the controls (false) or the controls into them (true).
  void UpdateData(bool fromControls);
  void BindText(int controlId, std::string* member) { bindings_.push_back({controlId, member}); }

  // The template's module; the program's own unless set.
  static void SetTemplateModule(HINSTANCE module) { templateModule_ = module; }
  static HINSTANCE TemplateModule();

 protected:
  virtual BOOL OnInitDialog();
  // True when handled. The default ends a modal dialog with IDOK / IDCANCEL.
  virtual bool OnCommand(int id, int code);
  virtual void OnTimer(UINT_PTR) {}
  // Any other message; set handled to keep it from the default processing.
  virtual INT_PTR OnMessage(UINT, WPARAM, LPARAM, bool* handled) {
    *handled = false;
    return 0;
  }
  void EndDialog(INT_PTR result);
  void SetItemText(int id, const std::string& text) { SetDlgItemTextA(hwnd_, id, text.c_str()); }

 private:
  static INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  struct Binding {
    int id;
    std::string* member;
  };
  int templateId_;
  bool modal_ = false;
  HWND hwnd_ = nullptr;
  std::vector<Binding> bindings_;
  static HINSTANCE templateModule_;
};

// The text of a control or window, read with WM_GETTEXT.
std::string WindowText(HWND window);

}  // namespace ui
