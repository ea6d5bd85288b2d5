#pragma once
// The desktop's display: screen size, the display devices the system lists, the screen
// device context and the display driver's private escape through it, and the free video
// memory the system's DirectDraw reports.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

using DeviceContext = void*;

// One display device as the system lists it (fixed-size fields of 32/128/128/128 characters;
// longer texts are cut by the system).
struct DisplayDeviceRecord {
  std::string name;  // "\\.\DISPLAY1"
  std::string text;  // the adapter's description, e.g. the product name
  uint32_t stateFlags = 0;
  std::string id;   // "PCI\VEN_1002&DEV_5B60&SUBSYS_...&REV_00"
  std::string key;  // "\Registry\Machine\System\CurrentControlSet\Control\Video\{guid}\0000"
};

// State flags of a display device.
enum : uint32_t {
  kDisplayAttachedToDesktop = 0x1,
  kDisplayPrimaryDevice = 0x4,
  kDisplayMirroringDriver = 0x8,
};

// The display driver's private escape and the queries the dialog program sends through it.
constexpr int kDriverEscape = 0x7306;
constexpr uint32_t kQueryClocksAndMemory = 0x400103;
constexpr uint32_t kQueryDriverKey = 0x110004;

class Display {
 public:
  virtual ~Display() = default;
  // Width and height of the primary screen in pixels.
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  // The display device at index (0 upwards); false past the last one.
  virtual bool EnumDisplayDevice(uint32_t index, DisplayDeviceRecord* device) = 0;
  // The screen's device context, nullptr when none can be had. Every context obtained must be
  // given back once with ReleaseScreenDc; releasing one that is not held returns false.
  virtual DeviceContext GetScreenDc() = 0;
  virtual bool ReleaseScreenDc(DeviceContext dc) = 0;
  // The driver's escape on a held context: the driver reads inSize bytes of in and writes at
  // most outSize bytes of out. Returns what the driver returns (its private escape answers 0
  // for a query it served, something else for one it did not); an escape the driver does not
  // implement returns 0 without touching out, so callers zero the output first. A context
  // that is not held is refused (the simulated PC answers -1; the system's answer is not
  // defined), so callers pass only held ones.
  virtual int ExtEscape(DeviceContext dc, int escape, const void* in, uint32_t inSize, void* out,
                        uint32_t outSize) = 0;
  // Free video memory in bytes of the primary display as DirectDraw 7 reports it (created,
  // normal cooperative level, capabilities read, released). The library is loaded at run time
  // from the system directory; nothing when it is missing or any step fails.
  virtual std::optional<uint64_t> DirectDrawFreeVideoMemory() = 0;
};

}  // namespace platform
