// The display service over the system: screen metrics, display devices, the screen device
// context with the driver's escape, and DirectDraw loaded from the system directory.
#include <windows.h>
// After windows.h, whose types it uses.
#include <ddraw.h>

#include <string>

#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

// The interface id of the DirectDraw 7 object, written out so that no id library is linked.
const GUID kIidDirectDraw7 = {
    0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

static_assert(sizeof(DDCAPS) == 380, "the capability record of DirectDraw 7");

std::string Field(const char* text, size_t size) {
  size_t n = 0;
  while (n < size && text[n] != '\0') ++n;
  return std::string(text, n);
}

class SystemDisplay final : public Display {
 public:
  int ScreenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }
  int ScreenHeight() override { return GetSystemMetrics(SM_CYSCREEN); }

  bool EnumDisplayDevice(uint32_t index, DisplayDeviceRecord* device) override {
    DISPLAY_DEVICEA d{};
    d.cb = sizeof d;
    if (!EnumDisplayDevicesA(nullptr, index, &d, 0)) return false;
    device->name = Field(d.DeviceName, sizeof d.DeviceName);
    device->text = Field(d.DeviceString, sizeof d.DeviceString);
    device->stateFlags = d.StateFlags;
    device->id = Field(d.DeviceID, sizeof d.DeviceID);
    device->key = Field(d.DeviceKey, sizeof d.DeviceKey);
    return true;
  }

  DeviceContext GetScreenDc() override { return GetDC(nullptr); }
  bool ReleaseScreenDc(DeviceContext dc) override {
    return ReleaseDC(nullptr, static_cast<HDC>(dc)) == 1;
  }

  int ExtEscape(DeviceContext dc, int escape, const void* in, uint32_t inSize, void* out,
                uint32_t outSize) override {
    return ::ExtEscape(static_cast<HDC>(dc), escape, int(inSize), static_cast<LPCSTR>(in),
                       int(outSize), static_cast<LPSTR>(out));
  }

  std::optional<uint64_t> DirectDrawFreeVideoMemory() override {
    // From the system directory only: a library of that name beside the program or in the
    // working directory is never loaded.
    char dir[MAX_PATH] = {};
    UINT n = GetSystemDirectoryA(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    HMODULE library = LoadLibraryA((std::string(dir, n) + "\\ddraw.dll").c_str());
    if (library == nullptr) return std::nullopt;
    using CreateFn = HRESULT(WINAPI*)(GUID*, LPVOID*, REFIID, IUnknown*);
    FARPROC proc = GetProcAddress(library, "DirectDrawCreateEx");
    std::optional<uint64_t> free;
    if (proc != nullptr) {
      // Through void(*)() so that the cast between unrelated function types is deliberate.
      auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void (*)()>(proc));
      IDirectDraw7* draw = nullptr;
      // A created object comes initialised; a second Initialize would only be refused.
      if (SUCCEEDED(create(nullptr, reinterpret_cast<LPVOID*>(&draw), kIidDirectDraw7, nullptr)) &&
          draw != nullptr) {
        DDCAPS caps{};
        caps.dwSize = sizeof caps;
        if (SUCCEEDED(draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)) &&
            SUCCEEDED(draw->GetCaps(&caps, nullptr)))
          free = caps.dwVidMemFree;
        draw->Release();
      }
    }
    FreeLibrary(library);
    return free;
  }
};

}  // namespace

Display& SystemDisplayServices() {
  static SystemDisplay display;
  return display;
}

}  // namespace platform::win32
