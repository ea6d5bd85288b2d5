#include "window_driver.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace harness {
namespace {

struct TopSearch {
  const char* className;
  const char* caption;
  HWND found;
};

bool ClassIs(HWND w, const char* className) {
  if (className == nullptr || *className == 0) return true;
  char name[128] = {};
  GetClassNameA(w, name, sizeof name);
  return lstrcmpiA(name, className) == 0;
}

BOOL CALLBACK TopProc(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<TopSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || !ClassIs(w, s->className)) return TRUE;
  if (s->caption && *s->caption && Text(w) != s->caption) return TRUE;
  s->found = w;
  return FALSE;
}

struct ChildSearch {
  const char* className;
  int id;
  HWND found;
};

BOOL CALLBACK ChildProc(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<ChildSearch*>(lp);
  if (!ClassIs(w, s->className) || (s->id != -1 && GetDlgCtrlID(w) != s->id)) return TRUE;
  s->found = w;
  return FALSE;
}

void Tree(HWND w, int depth, std::string* out) {
  char name[128] = {};
  GetClassNameA(w, name, sizeof name);
  char line[1024];
  std::snprintf(line, sizeof line, "%*s%s id=%d text=\"%s\" visible=%d enabled=%d\n", depth * 2, "",
                name, GetDlgCtrlID(w), Text(w).c_str(), IsWindowVisible(w) ? 1 : 0,
                IsWindowEnabled(w) ? 1 : 0);
  *out += line;
  for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    Tree(c, depth + 1, out);
}

}  // namespace

HWND WaitForTopLevel(const char* className, const char* caption, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  do {
    TopSearch s{className, caption, nullptr};
    EnumWindows(TopProc, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    Sleep(20);
  } while (GetTickCount() - start < timeoutMs);
  return nullptr;
}

bool WaitUntilGone(HWND window, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (IsWindow(window)) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(20);
  }
  return true;
}

bool WaitUntilHidden(HWND window, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (IsWindow(window) && IsWindowVisible(window)) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(20);
  }
  return true;
}

HWND FindChild(HWND parent, const char* className, int id) {
  ChildSearch s{className, id, nullptr};
  EnumChildWindows(parent, ChildProc, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

std::string Text(HWND window) {
  char text[2048] = {};
  // A timeout keeps a busy window from stalling the driver.
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 2000, &n))
    return {};
  return std::string(text, size_t(n));
}

void PostClick(HWND button) {
  PostMessageA(button, BM_CLICK, 0, 0);
}

void PostCommand(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

std::string WindowTree(HWND window) {
  std::string out;
  Tree(window, 0, &out);
  return out;
}

namespace {

// A copy of what a window's DC shows, in a DIB section of `bitCount` bits a pixel, bottom row
// first. `windowDc` takes the whole window (caption and frame), else the client area.
class DcCopy {
 public:
  DcCopy(HWND window, int w, int h, WORD bitCount, bool windowDc)
      : window_(window),
        src_(windowDc ? GetWindowDC(window) : GetDC(window)),
        mem_(CreateCompatibleDC(src_)) {
    info_.bmiHeader.biSize = sizeof info_.bmiHeader;
    info_.bmiHeader.biWidth = w;
    info_.bmiHeader.biHeight = h;
    info_.bmiHeader.biPlanes = 1;
    info_.bmiHeader.biBitCount = bitCount;
    bmp_ = CreateDIBSection(mem_, &info_, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(mem_, bmp_);
    BitBlt(mem_, 0, 0, w, h, src_, 0, 0, SRCCOPY);
    GdiFlush();
  }
  ~DcCopy() {
    SelectObject(mem_, old_);
    DeleteObject(bmp_);
    DeleteDC(mem_);
    ReleaseDC(window_, src_);
  }
  DcCopy(const DcCopy&) = delete;
  DcCopy& operator=(const DcCopy&) = delete;

  const BITMAPINFOHEADER& Header() const { return info_.bmiHeader; }
  const void* Bits() const { return bits_; }

 private:
  HWND window_;
  HDC src_;
  HDC mem_;
  BITMAPINFO info_{};
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

}  // namespace

bool SaveScreenshot(HWND window, const std::string& path) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  const DcCopy copy(window, w, h, 24, true);
  if (!copy.Bits()) return false;
  const DWORD stride = DWORD((w * 3 + 3) & ~3);
  const DWORD imageBytes = stride * DWORD(h);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof copy.Header();
  fh.bfSize = fh.bfOffBits + imageBytes;
  bool ok = false;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 &&
         std::fwrite(&copy.Header(), sizeof copy.Header(), 1, f) == 1 &&
         std::fwrite(copy.Bits(), imageBytes, 1, f) == 1;
    std::fclose(f);
  }
  return ok;
}

int DarkPixels(HWND window) {
  RECT r;
  if (!GetClientRect(window, &r)) return 0;
  const int w = r.right, h = r.bottom;
  if (w <= 0 || h <= 0) return 0;
  const DcCopy copy(window, w, h, 32, false);
  if (!copy.Bits()) return 0;
  int dark = 0;
  const auto* px = static_cast<const std::uint8_t*>(copy.Bits());
  for (int i = 0; i < w * h; ++i, px += 4)
    if (px[0] + px[1] + px[2] < 3 * 96) ++dark;
  return dark;
}

}  // namespace harness
