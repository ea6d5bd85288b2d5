#include "gui/win/page_system.h"

#include <commdlg.h>
#include <intrin.h>

#include <cstring>

namespace gui::sys {

std::optional<PowerReading> PowerStatus() {
  SYSTEM_POWER_STATUS s{};
  if (!GetSystemPowerStatus(&s)) return std::nullopt;
  return PowerReading{s.ACLineStatus, s.BatteryFlag, s.BatteryLifePercent};
}

MemoryFacts MemoryStatus() {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  if (!GlobalMemoryStatusEx(&m)) return {};
  return {m.ullTotalPhys, m.ullAvailPhys};
}

CpuidRegs Cpuid(std::uint32_t leaf) {
  int r[4] = {};
  __cpuidex(r, int(leaf), 0);
  return {std::uint32_t(r[0]), std::uint32_t(r[1]), std::uint32_t(r[2]), std::uint32_t(r[3])};
}

void ScreenSize(int* width, int* height) {
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
}

std::optional<DisplayDevice> EnumDisplayDevice(std::uint32_t index) {
  DISPLAY_DEVICEA d{};
  d.cb = sizeof d;
  if (!EnumDisplayDevicesA(nullptr, index, &d, 0)) return std::nullopt;
  return DisplayDevice{d.DeviceName, d.DeviceString, d.DeviceID, d.DeviceKey};
}

int DriverEscape(const std::uint8_t* input, std::size_t inputLength, std::uint8_t* output,
                 std::size_t outputLength) {
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return -1;
  const int r = ExtEscape(dc, kDriverEscape, int(inputLength), reinterpret_cast<LPCSTR>(input),
                          int(outputLength), reinterpret_cast<LPSTR>(output));
  ReleaseDC(nullptr, dc);
  return r;
}

std::uint64_t DirectDrawFreeVideoMemory() {
  // Not asked of the real system here: a machine whose driver answers the clock query has it.
  return 0;
}

namespace {
std::optional<std::string> FileName(HWND owner, const std::string& initialName,
                                    std::uint32_t flags, bool save) {
  char path[2048] = {};
  std::strncpy(path, initialName.c_str(), sizeof path - 1);
  static const char kFilter[] = "All Files (*.*)\0*.*\0";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = kFilter;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  ofn.Flags = flags | OFN_EXPLORER;
  const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  if (!ok) return std::nullopt;
  return std::string(path);
}
}  // namespace

std::optional<std::string> OpenFileName(HWND owner, const std::string& initialName,
                                        std::uint32_t flags) {
  return FileName(owner, initialName, flags, false);
}
std::optional<std::string> SaveFileName(HWND owner, const std::string& initialName,
                                        std::uint32_t flags) {
  return FileName(owner, initialName, flags, true);
}

std::string CurrentDirectory() {
  char path[MAX_PATH + 1] = {};
  DWORD n = GetCurrentDirectoryA(sizeof path, path);
  return n == 0 || n >= sizeof path ? std::string() : std::string(path, n);
}

void SetExecutionState(std::uint32_t flags) {
  SetThreadExecutionState(flags);
}

int MessageBoxOwned(HWND owner, const std::string& text, const std::string& caption,
                    std::uint32_t type) {
  return MessageBoxA(owner, text.c_str(), caption.empty() ? nullptr : caption.c_str(), type);
}

}  // namespace gui::sys
