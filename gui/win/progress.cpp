#include "gui/win/progress.h"

#include <commctrl.h>

#include "gui/win/res/resource_ids.h"

namespace gui {

CProgressDlg::CProgressDlg() : Dialog(IDD_PROGRESS) {
  BindText(IDC_PROGRESS_TEXT, &text);
}

BOOL CProgressDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SendMessageA(Item(IDC_PROGRESS_BAR), PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageA(Item(IDC_PROGRESS_BAR), PBM_SETSTEP, 1, 0);
  // One longer period instead of a sleep inside the handler: a sleeping window thread would
  // not answer the hide request or its own painting.
  SetTimer(hwnd(), kTimerId, kTimerMs, nullptr);
  return TRUE;
}

void CProgressDlg::OnTimer(UINT_PTR id) {
  if (id != kTimerId) return;
  HWND bar = Item(IDC_PROGRESS_BAR);
  if (SendMessageA(bar, PBM_GETPOS, 0, 0) == 100)
    SendMessageA(bar, PBM_SETPOS, 0, 0);
  else
    SendMessageA(bar, PBM_STEPIT, 0, 0);
}

CUIThread::~CUIThread() {
  Stop();
}

bool CUIThread::Start(DWORD timeoutMs) {
  ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread_ = std::thread([this] { Run(); });
  const bool up = WaitForSingleObject(ready_, timeoutMs) == WAIT_OBJECT_0 && window_ != nullptr;
  return up;
}

void CUIThread::Run() {
  threadId_ = GetCurrentThreadId();
  MSG msg;
  // The thread's queue exists before anyone may post to it.
  PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  if (dialog_.CreateModeless(nullptr)) {
    HWND bar = dialog_.Item(IDC_PROGRESS_BAR);
    SendMessageA(bar, PBM_SETPOS, 0, 0);
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageA(bar, PBM_SETSTEP, 5, 0);
    SendMessageA(bar, PBM_STEPIT, 0, 0);
    ShowWindow(dialog_.hwnd(), SW_SHOWNORMAL);
    window_ = dialog_.hwnd();
  }
  const bool up = window_ != nullptr;
  SetEvent(ready_);
  if (!up) return;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == kHideMessage) {
      KillTimer(window_, CProgressDlg::kTimerId);
      ShowWindow(window_, SW_HIDE);
      continue;
    }
    if (IsDialogMessageA(window_.load(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  dialog_.Destroy();
}

void CUIThread::Hide() {
  if (window_ != nullptr) PostThreadMessageA(threadId_, kHideMessage, 0, 0);
}

void CUIThread::Stop() {
  if (!thread_.joinable()) return;
  // The thread decides about its window before it signals; only then can it be told to end.
  WaitForSingleObject(ready_, INFINITE);
  if (window_ != nullptr) PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
  thread_.join();
  CloseHandle(ready_);
  ready_ = nullptr;
}

void HideProgressWindow(CUIThread* thread) {
  if (thread != nullptr) thread->Hide();
}

}  // namespace gui
