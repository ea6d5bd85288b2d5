#include "gui/win/framework/dialog.h"

namespace ui {

HINSTANCE Dialog::templateModule_ = nullptr;

HINSTANCE Dialog::TemplateModule() {
  return templateModule_ ? templateModule_ : GetModuleHandleA(nullptr);
}

Dialog::~Dialog() {
  Destroy();
}

INT_PTR Dialog::DoModal(HWND owner) {
  modal_ = true;
  INT_PTR r = DialogBoxParamA(TemplateModule(), MAKEINTRESOURCEA(templateId_), owner, Proc,
                              reinterpret_cast<LPARAM>(this));
  hwnd_ = nullptr;
  return r;
}

bool Dialog::CreateModeless(HWND owner) {
  modal_ = false;
  return CreateDialogParamA(TemplateModule(), MAKEINTRESOURCEA(templateId_), owner, Proc,
                            reinterpret_cast<LPARAM>(this)) != nullptr;
}

void Dialog::Destroy() {
  if (hwnd_ != nullptr && !modal_) DestroyWindow(hwnd_);
}

void Dialog::UpdateData(bool fromControls) {
  for (const Binding& b : bindings_) {
    if (fromControls)
      *b.member = WindowText(Item(b.id));
    else
      SetItemText(b.id, *b.member);
  }
}

BOOL Dialog::OnInitDialog() {
  UpdateData(false);
  return TRUE;
}

bool Dialog::OnCommand(int id, int) {
  if (modal_ && (id == IDOK || id == IDCANCEL)) {
    EndDialog(id);
    return true;
  }
  return false;
}

void Dialog::EndDialog(INT_PTR result) {
  if (modal_) ::EndDialog(hwnd_, result);
}

INT_PTR CALLBACK Dialog::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Dialog* self = reinterpret_cast<Dialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lp);
    SetWindowLongPtrA(hwnd, DWLP_USER, lp);
    self->hwnd_ = hwnd;
    return self->OnInitDialog();
  }
  if (self == nullptr) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      return self->OnCommand(LOWORD(wp), HIWORD(wp)) ? TRUE : FALSE;
    case WM_TIMER:
      self->OnTimer(wp);
      return TRUE;
    case WM_NCDESTROY:
      self->hwnd_ = nullptr;
      SetWindowLongPtrA(hwnd, DWLP_USER, 0);
      return FALSE;
    default: {
      bool handled = false;
      INT_PTR r = self->OnMessage(msg, wp, lp, &handled);
      if (handled) SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, r);
      return handled ? TRUE : FALSE;
    }
  }
}

std::string WindowText(HWND window) {
  char text[1024] = {};
  LRESULT n = SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return std::string(text, size_t(n));
}

}  // namespace ui
