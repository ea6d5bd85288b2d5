// Parsing of the display-device and registry texts that tie a desktop display to a PCI
// location. Every read stays within the text given; malformed texts skip their entry.
#include "gui/display_location.h"

namespace gui {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal number at s[pos] (after blanks); advances pos past it. None without a digit or
// above 255.
std::optional<std::uint8_t> NumberAt(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  if (pos >= s.size() || !IsDigit(s[pos])) return std::nullopt;
  unsigned value = 0;
  while (pos < s.size() && IsDigit(s[pos])) {
    value = value * 10 + unsigned(s[pos] - '0');
    if (value > 255) return std::nullopt;
    ++pos;
  }
  return std::uint8_t(value);
}

// The number at pos, then (after blanks) the separator.
std::optional<std::uint8_t> NumberThen(std::string_view s, std::size_t& pos, char separator) {
  const auto n = NumberAt(s, pos);
  if (!n) return std::nullopt;
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  if (pos >= s.size() || s[pos] != separator) return std::nullopt;
  ++pos;
  return n;
}

}  // namespace

std::optional<std::string> VideoIdOfDeviceKey(std::string_view deviceKey) {
  const std::size_t open = deviceKey.find('{');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = deviceKey.find('}', open);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(deviceKey.substr(open, close - open + 1));
}

bool IsDisplayDeviceName(std::string_view deviceName) {
  const std::size_t slash = deviceName.rfind('\\');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t end = start;
  while (end < deviceName.size() && !IsDigit(deviceName[end])) ++end;
  return deviceName.substr(start, end - start) == "DISPLAY";
}

std::optional<std::string> EnumPciKeyOfDeviceId(std::string_view deviceId) {
  const std::size_t slash = deviceId.find('\\');
  if (slash == std::string_view::npos) return std::nullopt;
  return kEnumPciKey + std::string(deviceId.substr(slash + 1));
}

std::optional<PciLocation> ParseLocationInformation(std::string_view text) {
  PciLocation location;
  const std::size_t paren = text.find('(');
  if (paren != std::string_view::npos) {
    std::size_t pos = paren + 1;
    const auto bus = NumberThen(text, pos, ',');
    if (!bus) return std::nullopt;
    const auto device = NumberThen(text, pos, ',');
    if (!device) return std::nullopt;
    const auto function = NumberThen(text, pos, ')');
    if (!function) return std::nullopt;
    return PciLocation{*bus, *device, *function};
  }
  std::uint8_t* fields[] = {&location.bus, &location.device, &location.function};
  std::size_t pos = 0;
  for (std::uint8_t* field : fields) {
    while (pos < text.size() && !IsDigit(text[pos])) ++pos;
    const auto n = NumberAt(text, pos);
    if (!n) return std::nullopt;
    *field = *n;
  }
  return location;
}

}  // namespace gui
