#include "gui/win/framework/property_sheet.h"

#include "gui/win/framework/dialog.h"

namespace ui {
namespace {
// The sheet being created on this thread: its callback has no room for a pointer.
thread_local PropertySheet* creating = nullptr;
const char kSheetProperty[] = "romforge.sheet";
}  // namespace

HPROPSHEETPAGE PropertyPage::Create() {
  PROPSHEETPAGEA psp{};
  psp.dwSize = sizeof psp;
  psp.dwFlags = flags_;
  psp.hInstance = Dialog::TemplateModule();
  psp.pszTemplate = MAKEINTRESOURCEA(templateId_);
  psp.pfnDlgProc = Proc;
  psp.lParam = reinterpret_cast<LPARAM>(this);
  return CreatePropertySheetPageA(&psp);
}

INT_PTR CALLBACK PropertyPage::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  PropertyPage* self = reinterpret_cast<PropertyPage*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<PropertyPage*>(reinterpret_cast<PROPSHEETPAGEA*>(lp)->lParam);
    SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
    return self->OnInitDialog();
  }
  if (self == nullptr) return FALSE;
  if (msg == WM_COMMAND) return self->OnCommand(LOWORD(wp), HIWORD(wp)) ? TRUE : FALSE;
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == UINT(PSN_SETACTIVE)) {
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, self->OnSetActive() ? 0 : -1);
    return TRUE;
  }
  if (msg == WM_NCDESTROY) {
    self->hwnd_ = nullptr;
    return FALSE;
  }
  bool handled = false;
  INT_PTR r = self->OnMessage(msg, wp, lp, &handled);
  if (handled) SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, r);
  return handled ? TRUE : FALSE;
}

void PropertyPage::UpdateData(bool fromControls) {
  for (const Binding<std::string>& b : texts_) {
    if (fromControls)
      *b.member = WindowText(Item(b.id));
    else
      SetDlgItemTextA(hwnd_, b.id, b.member->c_str());
  }
  for (const Binding<int>& b : checks_) {
    if (fromControls)
      *b.member = IsDlgButtonChecked(hwnd_, b.id) == BST_CHECKED ? 1 : 0;
    else
      CheckDlgButton(hwnd_, b.id, *b.member ? BST_CHECKED : BST_UNCHECKED);
  }
}

void PropertySheet::AddPage(PropertyPage* page) {
  pages_.push_back(page);
  if (hwnd_ != nullptr) PropSheet_AddPage(hwnd_, page->Create());
}

void PropertySheet::RemovePage(PropertyPage* page) {
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i] != page) continue;
    if (hwnd_ != nullptr) PropSheet_RemovePage(hwnd_, int(i), nullptr);
    pages_.erase(pages_.begin() + long(i));
    return;
  }
}

void PropertySheet::SetTabCaption(int index, const std::string& text) {
  HWND tabs = PropSheet_GetTabControl(hwnd_);
  if (tabs == nullptr) return;
  std::string cut = text.substr(0, 31);
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = cut.data();
  SendMessageA(tabs, TCM_SETITEMA, WPARAM(index), reinterpret_cast<LPARAM>(&item));
}

int CALLBACK PropertySheet::Callback(HWND hwnd, UINT msg, LPARAM) {
  if (msg == PSCB_INITIALIZED && creating != nullptr) {
    PropertySheet* self = creating;
    self->hwnd_ = hwnd;
    SetPropA(hwnd, kSheetProperty, self);
    self->baseProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SheetProc)));
    self->OnInitDialog();
  }
  return 0;
}

LRESULT CALLBACK PropertySheet::SheetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  PropertySheet* self = static_cast<PropertySheet*>(GetPropA(hwnd, kSheetProperty));
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL))
    self->result_ = LOWORD(wp);
  bool handled = false;
  LRESULT r = self->OnMessage(msg, wp, lp, &handled);
  if (handled) return r;
  if (msg == WM_POWERBROADCAST && self->routed_ != nullptr && self->routed_->hwnd() != nullptr) {
    bool pageHandled = false;
    r = self->routed_->OnMessage(msg, wp, lp, &pageHandled);
    if (pageHandled) return r;
  }
  WNDPROC base = self->baseProc_;
  if (msg == WM_NCDESTROY) {
    RemovePropA(hwnd, kSheetProperty);
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
    self->hwnd_ = nullptr;
  }
  return CallWindowProcA(base, hwnd, msg, wp, lp);
}

INT_PTR PropertySheet::DoModal() {
  std::vector<HPROPSHEETPAGE> handles;
  for (PropertyPage* p : pages_) handles.push_back(p->Create());
  PROPSHEETHEADERA psh{};
  psh.dwSize = sizeof psh;
  psh.dwFlags = flags_ | PSH_MODELESS | PSH_USECALLBACK;
  psh.hInstance = Dialog::TemplateModule();
  psh.pszCaption = caption_.c_str();
  psh.nPages = UINT(handles.size());
  psh.phpage = handles.data();
  psh.pfnCallback = Callback;
  creating = this;
  result_ = IDCANCEL;
  HWND sheet = reinterpret_cast<HWND>(PropertySheetA(&psh));
  creating = nullptr;
  if (sheet == nullptr || sheet == reinterpret_cast<HWND>(-1)) return -1;

  MSG msg;
  while (PropSheet_GetCurrentPageHwnd(sheet) != nullptr) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(int(msg.wParam));
      break;
    }
    if (PreTranslateMessage(&msg)) continue;
    if (PropSheet_IsDialogMessage(sheet, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  DestroyWindow(sheet);
  return result_;
}

}  // namespace ui
