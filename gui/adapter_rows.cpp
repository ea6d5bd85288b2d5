// Rules of the main page's adapter rows.
#include "gui/adapter_rows.h"

#include <cstdio>

namespace gui {

std::uint8_t ButtonRowFor(std::uint8_t scanIndex) {
  return scanIndex < kAdapterButtons ? scanIndex : kAdapterButtons - 1;
}

bool RowSelectable(std::uint8_t n, std::uint8_t adapterCount) {
  return n < kAdapterButtons && (n == 0 || n < adapterCount);
}

bool IsNoRomFlashName(std::string_view flashName) {
  constexpr std::string_view kNoRom = "no rom";
  if (flashName.size() != kNoRom.size()) return false;
  for (std::size_t i = 0; i < kNoRom.size(); ++i) {
    char c = flashName[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kNoRom[i]) return false;
  }
  return true;
}

bool IsBridgeAsicName(std::string_view asicName) {
  return asicName.find("Marrow") != std::string_view::npos;
}

std::uint64_t RomBytesReadAtStart(std::uint32_t asicClass, std::uint64_t biosSize) {
  if (asicClass == kCaptureChipClass) return 256;
  return biosSize < kRomImageBytes ? biosSize : kRomImageBytes;
}

std::string DeviceIdText(std::uint16_t deviceId) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", deviceId);
  return text;
}

}  // namespace gui
