#pragma once
// The progress window of a command-line run, animated by a user-interface thread of its own
// while the main thread does the hardware work.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "gui/win/framework/dialog.h"

namespace gui {

class CProgressDlg : public ui::Dialog {
 public:
  CProgressDlg();
  static constexpr UINT_PTR kTimerId = 1;
  // The period of the animation; the bar advances one step per tick.
  static constexpr UINT kTimerMs = 600;
  std::string text;

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
};

class CUIThread {
 public:
  CUIThread() = default;
  // Tells the thread to end and waits for it.
  ~CUIThread();
  CUIThread(const CUIThread&) = delete;
  CUIThread& operator=(const CUIThread&) = delete;

  // Starts the thread and waits (at most timeoutMs) until its window exists; false when it
  // did not come up in time.
  bool Start(DWORD timeoutMs = 5000);
  // Hides the window and stops its timer, both on the window's own thread.
  void Hide();
  void Stop();
  HWND window() const { return window_.load(); }

 private:
  void Run();
  static constexpr UINT kHideMessage = WM_APP + 1;
  CProgressDlg dialog_;
  std::thread thread_;
  DWORD threadId_ = 0;
  std::atomic<HWND> window_{nullptr};
  HANDLE ready_ = nullptr;
};

void HideProgressWindow(CUIThread* thread);

}  // namespace gui
