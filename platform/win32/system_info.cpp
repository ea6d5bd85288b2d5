#include <windows.h>
// After windows.h; the compiler's own CPUID wrapper.
#include <cpuid.h>

#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

// RtlGetVersion reports the real version; GetVersionEx answers with whatever the program's
// manifest claims to support.
bool RealVersion(DWORD* major, DWORD* minor) {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return false;
  FARPROC proc = GetProcAddress(ntdll, "RtlGetVersion");
  if (!proc) return false;
  // Through void(*)() so that the cast between unrelated function types is deliberate.
  auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(proc));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (fn(&info) != 0) return false;
  *major = info.dwMajorVersion;
  *minor = info.dwMinorVersion;
  return true;
}

bool VersionAtLeast(DWORD major, DWORD minor) {
  OSVERSIONINFOEXW want{};
  want.dwOSVersionInfoSize = sizeof(want);
  want.dwMajorVersion = major;
  want.dwMinorVersion = minor;
  DWORDLONG mask = 0;
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}

class NativeInfo final : public SystemInfo {
 public:
  uint16_t NativeArchitecture() override {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture;
  }

  bool IsWindows62OrLater() override {
    DWORD major = 0, minor = 0;
    if (RealVersion(&major, &minor)) return major > 6 || (major == 6 && minor >= 2);
    return VersionAtLeast(6, 2);
  }

  bool GlobalMemoryStatus(MemoryStatusRecord* status) override {
    if (status->length != sizeof(MemoryStatusRecord)) return false;
    MEMORYSTATUSEX m{};
    m.dwLength = sizeof m;
    if (!GlobalMemoryStatusEx(&m)) return false;
    status->memoryLoad = m.dwMemoryLoad;
    status->totalPhysical = m.ullTotalPhys;
    status->availablePhysical = m.ullAvailPhys;
    status->totalPageFile = m.ullTotalPageFile;
    status->availablePageFile = m.ullAvailPageFile;
    status->totalVirtual = m.ullTotalVirtual;
    status->availableVirtual = m.ullAvailVirtual;
    status->availableExtendedVirtual = m.ullAvailExtendedVirtual;
    return true;
  }

  CpuidRegisters Cpuid(uint32_t leaf) override {
    CpuidRegisters r;
    __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
    return r;
  }
};

}  // namespace

SystemInfo& NativeSystemInfo() {
  static NativeInfo info;
  return info;
}

}  // namespace platform::win32
