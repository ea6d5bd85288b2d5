#pragma once
// The device-ID lists of the dialog program: adapters whose machines get the strict power
// check in OEM modes, and adapters for which a notice (string 100) is shown before their ROM
// is touched. The *Id forms test a device ID; the others read it (PCI configuration word 2).
#include <cstdint>

namespace gui {

// 164 device IDs of notebook adapters.
bool IsPowerCheckedDeviceId(std::uint16_t deviceId);
// 0x7140, 0x7142, 0x7144-0x7146, 0x7148-0x714A, 0x714E, 0x7152, 0x7160, 0x7162, 0x7164-0x7166,
// 0x7168-0x716A, 0x716E, 0x7172.
bool IsNoticeDeviceListId(std::uint16_t deviceId);
// 0x71C0-0x71FF.
bool IsNoticeDeviceRangeId(std::uint16_t deviceId);

// The same tests on the device at bus / devfn (device << 3 | function). A device whose
// configuration word cannot be read is on no list.
bool IsPowerCheckedDevice(std::uint8_t bus, std::uint8_t devfn);
bool IsNoticeDeviceList(std::uint8_t bus, std::uint8_t devfn);
bool IsNoticeDeviceRange(std::uint8_t bus, std::uint8_t devfn);

// The power status fields the checks read (GetSystemPowerStatus's record).
struct PowerReading {
  std::uint8_t acLineStatus = 0;        // 0 offline, 1 online, 255 unknown
  std::uint8_t batteryFlag = 0;         // 128 no battery, 255 unknown
  std::uint8_t batteryLifePercent = 0;  // 255 unknown
};

// Whether the power dialog (string 5, Retry/Cancel) must be shown for this reading.
// strict: charge below 35, AC offline, or battery flag 128 or 255 (a desktop never passes).
// general: charge below 35 or AC offline; charge 255 and AC 255 pass.
bool PowerNeedsRetry(const PowerReading& reading, bool strict);

// Where the strict check applies: at start in OEM modes 1 and 2, when programming in OEM mode
// 1 only, and in both only for a power-checked display adapter.
inline bool StrictPowerCheckAtStart(int oemMode, bool powerCheckedDevice) {
  return (oemMode == 1 || oemMode == 2) && powerCheckedDevice;
}
inline bool StrictPowerCheckAtProgram(int oemMode, bool powerCheckedDevice) {
  return oemMode == 1 && powerCheckedDevice;
}

}  // namespace gui
