#include "page_steps.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "journal.h"
#include "window_driver.h"

namespace harness {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

[[noreturn]] void Fail(const std::string& what) {
  Journal("driver-failed " + what);
  std::fflush(stdout);
  ExitProcess(99);
}

void Artifacts(HWND window, const std::string& name) {
  const std::string dir = Env("ROMFORGE_ARTIFACTS");
  if (dir.empty() || window == nullptr) return;
  if (FILE* f = std::fopen((dir + "/" + name + ".tree.txt").c_str(), "w")) {
    std::fputs(WindowTree(window).c_str(), f);
    std::fclose(f);
  }
  SaveScreenshot(window, dir + "/" + name + ".bmp");
}

struct Found {
  bool (*test)(HWND);
  HWND window;
};

bool IsSheet(HWND w) {
  return FindChild(w, WC_TABCONTROLA, -1) != nullptr;
}
bool IsBox(HWND w) {
  return !IsSheet(w) && FindChild(w, "Static", 65535) != nullptr;
}
bool IsProgress(HWND w) {
  return !IsSheet(w) && FindChild(w, PROGRESS_CLASSA, 1085) != nullptr;
}

BOOL CALLBACK FindTop(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char name[64] = {};
  GetClassNameA(w, name, sizeof name);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || lstrcmpA(name, "#32770") != 0)
    return TRUE;
  if (!f->test(w)) return TRUE;
  f->window = w;
  return FALSE;
}

HWND WaitFor(bool (*test)(HWND), const std::string& what, DWORD timeoutMs = kTimeoutMs) {
  const DWORD start = GetTickCount();
  do {
    Found f{test, nullptr};
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&f));
    if (f.window != nullptr) return f.window;
    Sleep(20);
  } while (GetTickCount() - start < timeoutMs);
  Fail(what);
}

// Whether a run's progress dialog is up now.
bool ProgressShown() {
  Found f{IsProgress, nullptr};
  EnumWindows(FindTop, reinterpret_cast<LPARAM>(&f));
  return f.window != nullptr;
}

HWND Need(HWND w, const std::string& what) {
  if (w == nullptr) Fail(what);
  return w;
}

HWND Sheet() {
  return WaitFor(IsSheet, "sheet");
}

HWND Control(int id) {
  HWND sheet = Sheet();
  // The page that holds the id: the shown one first.
  HWND c = FindChild(sheet, "", id);
  if (c == nullptr) Fail("control " + std::to_string(id));
  return c;
}

// The page the sheet shows.
HWND CurrentPage() {
  HWND sheet = Sheet();
  // Initialisation of the page may still show forms; the page is read once its buttons exist.
  HWND page = nullptr;
  for (int i = 0; i < 750 && page == nullptr; ++i) {
    page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (page == nullptr) Sleep(20);
  }
  if (page == nullptr) Fail("page");
  return page;
}

// Window texts of the page that is shown, with their ids, one journal line each.
void JournalPage(const std::string& name) {
  HWND sheet = Sheet();
  HWND page = CurrentPage();
  std::string tree = WindowTree(page);
  std::istringstream lines(tree);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    Journal(name + " " + line.substr(start));
  }
  Artifacts(sheet, name);
}

void Form(const std::string& name, const std::string& button) {
  // A form may follow a whole program run.
  HWND w = Need(WaitForTopLevel("#32770", "romforgeWin Utility", 100000), "form " + name);
  HWND cancel = GetDlgItem(w, IDCANCEL);
  HWND text = FindChild(w, "Static", -1);
  for (int id : {1056, 1057, 1058, 1059})
    if (HWND t = GetDlgItem(w, id)) text = t;
  Journal("form " + name + " text=\"" + Text(text) + "\" ok=\"" + Text(GetDlgItem(w, IDOK)) +
          "\" cancel=\"" + (IsWindowVisible(cancel) ? Text(cancel) : "(hidden)") + "\"");
  if (ProgressShown()) Journal("form " + name + " over-progress");
  Artifacts(w, name);
  PostCommand(w, button == "cancel" ? IDCANCEL : IDOK);
  if (!WaitUntilGone(w)) Fail("form " + name + " closing");
}

// A form that stays up while later steps act on the windows behind it.
void WaitForm(const std::string& name) {
  HWND w = Need(WaitForTopLevel("#32770", "romforgeWin Utility", 100000), "form " + name);
  HWND text = FindChild(w, "Static", -1);
  for (int id : {1056, 1057, 1058, 1059})
    if (HWND t = GetDlgItem(w, id)) text = t;
  Journal("form-up " + name + " text=\"" + Text(text) + "\"");
}

void Box(const std::string& name, const std::string& button) {
  // A box may follow a whole ROM write.
  HWND box = WaitFor(IsBox, "box " + name, 100000);
  // A box just created may not answer at once on a loaded machine: its text is read until it
  // comes (a box of this program always has one, or a caption).
  std::string caption, text;
  for (int i = 0; i < 200 && caption.empty() && text.empty(); ++i) {
    if (i > 0) Sleep(50);
    caption = Text(box);
    text = Text(FindChild(box, "Static", 65535));
  }
  Journal("box " + name + " caption=\"" + caption + "\" text=\"" + text + "\"");
  Artifacts(box, name);
  int id = IDOK;
  if (button == "yes") id = IDYES;
  if (button == "no") id = IDNO;
  if (button == "cancel") id = IDCANCEL;
  PostCommand(box, id);
  if (!WaitUntilGone(box)) Fail("box " + name + " closing");
}

// The system's open or save dialog: its file name field gets path, then OK (or Cancel).
void FileDialog(const char* caption, const std::string& path) {
  HWND dialog = Need(WaitForTopLevel("#32770", caption), std::string("file dialog ") + caption);
  Journal(std::string("file-dialog \"") + caption + "\" name=\"" +
          Text(FindChild(FindChild(dialog, "", 1148), "Edit", -1)) + "\"");
  if (path == "cancel") {
    PostCommand(dialog, IDCANCEL);
  } else {
    HWND edit = FindChild(FindChild(dialog, "", 1148), "Edit", -1);
    if (edit == nullptr) edit = FindChild(dialog, "", 1152);
    if (edit == nullptr) Fail("file name field");
    SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                        SMTO_ABORTIFHUNG, 2000, nullptr);
    PostCommand(dialog, IDOK);
  }
  if (!WaitUntilGone(dialog)) Fail(std::string("file dialog ") + caption + " closing");
}

// The window's text without a message: the progress dialog's thread is busy programming and
// answers none until the run ends.
std::string TextNow(HWND w) {
  wchar_t text[512] = {};
  const int n = InternalGetWindowText(w, text, 512);
  std::string out;
  for (int i = 0; i < n; ++i) out += text[i] < 128 ? char(text[i]) : '?';
  return out;
}

// The progress dialog of a run: every step text it shows goes to the journal, and the
// screenshot is taken when the programming text is up. While the check run goes on (the step
// text still hidden) the dialog's thread dispatches nothing, so its client area shows the wait
// text only when the program draws the dialog itself: "drawn" once it is seen then.
void Progress(const std::string& name) {
  HWND w = WaitFor(IsProgress, "progress dialog", 100000);
  Journal("progress " + name + " shown");
  HWND step = GetDlgItem(w, 1086);
  std::string last;
  bool shot = false, drawn = false;
  while (IsWindow(w) && IsWindowVisible(w)) {
    if (!drawn && !IsWindowVisible(step) && DarkPixels(w) > 0) {
      Journal("progress " + name + " drawn");
      drawn = true;
    }
    const std::string text = IsWindowVisible(step) ? TextNow(step) : "";
    if (text != last) {
      Journal("progress " + name + " step=\"" + text + "\"");
      last = text;
    }
    if (!shot && text == "Programming VBIOS") {
      SaveScreenshot(w, Env("ROMFORGE_ARTIFACTS") + "/" + name + ".bmp");
      shot = true;
    }
    Sleep(10);
  }
}

void WaitEnabled(HWND w) {
  for (int i = 0; i < 750 && !IsWindowEnabled(w); ++i) Sleep(20);
}

}  // namespace

void PlaySteps(const std::vector<std::string>& steps) {
  for (const std::string& step : steps) {
    std::istringstream in(step);
    std::string verb, a, b;
    in >> verb >> a;
    std::getline(in >> std::ws, b);
    if (verb == "page") {
      JournalPage(a);
    } else if (verb == "click") {
      HWND c = Control(std::atoi(a.c_str()));
      WaitEnabled(c);
      Journal("click " + a + " enabled=" + std::to_string(IsWindowEnabled(c) ? 1 : 0));
      PostClick(c);
    } else if (verb == "form") {
      Form(a, b);
    } else if (verb == "wait-form") {
      WaitForm(a);
    } else if (verb == "box") {
      Box(a, b);
    } else if (verb == "open") {
      FileDialog("Open", a);
    } else if (verb == "save") {
      FileDialog("Save As", a);
    } else if (verb == "progress") {
      Progress(a);
    } else if (verb == "set") {
      HWND c = Control(std::atoi(a.c_str()));
      SendMessageTimeoutA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(b.c_str()), SMTO_ABORTIFHUNG,
                          2000, nullptr);
    } else if (verb == "checked") {
      DWORD_PTR r = 0;
      SendMessageTimeoutA(Control(std::atoi(a.c_str())), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000,
                          &r);
      Journal("checked " + a + "=" + std::to_string(long(r)));
    } else if (verb == "alt-f6") {
      PostMessageA(Sheet(), WM_SYSKEYDOWN, VK_F6, 0x20000000);
      Sleep(300);
    } else if (verb == "tab") {
      PostMessageA(Sheet(), PSM_SETCURSEL, WPARAM(std::atoi(a.c_str())), 0);
      Sleep(300);
    } else if (verb == "power") {
      HWND sheet = Sheet();
      DWORD_PTR r = 0;
      SendMessageTimeoutA(sheet, WM_POWERBROADCAST, WPARAM(std::atoi(a.c_str())), 0,
                          SMTO_ABORTIFHUNG, 2000, &r);
      Journal("power " + a + " answer=" + std::to_string(long(r)));
    } else if (verb == "timer") {
      // A timer message with this id to the page shown; whatever it starts has time to begin.
      PostMessageA(CurrentPage(), WM_TIMER, WPARAM(std::atoi(a.c_str())), 0);
      Journal("timer " + a + " posted");
      Sleep(2500);
    } else if (verb == "close") {
      PostMessageA(Sheet(), WM_CLOSE, 0, 0);
    } else if (verb == "end") {
      // The program ends by itself.
    } else {
      Fail("unknown step " + step);
    }
  }
}

}  // namespace harness
