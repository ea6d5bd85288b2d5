#pragma once
// The texts FindActiveDisplayPciLocation reads to tie a display device of the desktop to a
// PCI location: the GUID part of its device key, its device name, its device ID's registry
// path under Enum\PCI and the "LocationInformation" text of the matching device entry. The
// page walks the registry; these functions only parse, each within the text it is given.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gui {

// The text from the first "{" up to and including the next "}" of the device key (the value
// "VideoID" holds). None when there is no "{" or no "}" after it: the display device is
// skipped.
std::optional<std::string> VideoIdOfDeviceKey(std::string_view deviceKey);

// True when the text between the device name's last backslash and its first digit after it is
// "DISPLAY" ("\\.\DISPLAY1").
bool IsDisplayDeviceName(std::string_view deviceName);

constexpr char kEnumPciKey[] = "SYSTEM\\CurrentControlSet\\Enum\\PCI\\";

// kEnumPciKey + the device ID after its first backslash ("PCI\VEN_...&DEV_..." ->
// "SYSTEM\...\Enum\PCI\VEN_...&DEV_..."). None when the device ID has no backslash.
std::optional<std::string> EnumPciKeyOfDeviceId(std::string_view deviceId);

struct PciLocation {
  std::uint8_t bus = 0, device = 0, function = 0;
  std::uint8_t DevFn() const { return std::uint8_t(device << 3 | function); }
  bool operator==(const PciLocation&) const = default;
};

// "PCI bus 1, device 0, function 0" style texts. With "(": bus before the first "," after it,
// device up to the next ",", function before ")". Without: the first three runs of decimal
// digits. Numbers are decimal, blanks before them allowed. None (the entry is skipped) when a
// separator or number is missing or a number exceeds 255.
std::optional<PciLocation> ParseLocationInformation(std::string_view text);

}  // namespace gui
