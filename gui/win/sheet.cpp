#include "gui/win/sheet.h"

#include "gui/win/framework/strings.h"
#include "gui/win/res/resource_ids.h"
#include "gui/win/texts.h"

namespace gui {
namespace {
constexpr UINT kAboutEntry = 101, kMainTab = 93, kInfoTab = 94;
}

CAboutDlg::CAboutDlg() : Dialog(IDD_ABOUT) {}

CZuqBurnwellDlg::CZuqBurnwellDlg() : PropertySheet("romforgeWin") {
  flags() &= ~DWORD(PSH_HASHELP);
  AddPage(&main_);
  AddPage(&info_);
  RouteToPage(&main_);
  icon_ = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

void CZuqBurnwellDlg::OnInitDialog() {
  // The entry's text comes from the program's own table, not from the satellite library.
  const std::string about = ui::LoadText(GetModuleHandleA(nullptr), kAboutEntry);
  HMENU menu = GetSystemMenu(hwnd(), FALSE);
  if (menu != nullptr && !about.empty()) {
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, about.c_str());
  }
  SendMessageA(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageA(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  infoShown_ = 0;
  SetTabCaption(0, Text(kMainTab));
  SetTabCaption(1, Text(kInfoTab));
  RemovePage(&info_);
}

bool CZuqBurnwellDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_SYSKEYDOWN || msg->wParam != VK_F6) return false;
  if (infoShown_ == 1) {
    infoShown_ = 0;
    RemovePage(&info_);
  } else {
    infoShown_ = 1;
    AddPage(&info_);
    SetTabCaption(1, Text(kInfoTab));
  }
  return true;
}

LRESULT CZuqBurnwellDlg::OnMessage(UINT msg, WPARAM wp, LPARAM, bool* handled) {
  *handled = false;
  switch (msg) {
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal(hwnd());
        *handled = true;
      }
      return 0;
    case WM_QUERYDRAGICON:
      *handled = true;
      return reinterpret_cast<LRESULT>(icon_);
    case WM_PAINT:
      if (IsIconic(hwnd())) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd(), &ps);
        SendMessageA(hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT r;
        GetClientRect(hwnd(), &r);
        const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
        DrawIcon(dc, (r.right - r.left - cx + 1) / 2, (r.bottom - r.top - cy + 1) / 2, icon_);
        EndPaint(hwnd(), &ps);
        *handled = true;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace gui
