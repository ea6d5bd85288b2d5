#pragma once
// The edit fields of the info page as values: subsystem IDs, expected lengths and checksums.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gui {

// A subsystem ID or vendor ID field: optional blanks, an optional "0x"/"0X", then 1 to 4
// hexadecimal digits, optional trailing blanks, nothing else. None otherwise: the ID change is
// refused ("SSID-SVID changes failed") and the ROM stays untouched.
std::optional<std::uint16_t> ParseIdField(std::string_view text);

// The PCI subsystem dword: subsystem ID in the high half, vendor ID in the low half.
inline std::uint32_t SubsystemDword(std::uint16_t subsystemId, std::uint16_t vendorId) {
  return std::uint32_t(subsystemId) << 16 | vendorId;
}

// A length or checksum field read as the "0x%x" scan reads it: the text must start with "0x",
// then (after optional white space) hexadecimal digits, an optional second "0x"/"0X" before
// them accepted; the rest of the text is ignored. Only the first maxChars characters count
// (63 for the file fields, 255 for the ROM fields). None when it does not scan (also without
// the "0x" prefix) or the value exceeds 32 bits.
std::optional<std::uint32_t> ParseHexPrefixed(std::string_view text, std::size_t maxChars);

// The bytes the file checksum check sums: the field's size, at most the page's buffer.
inline std::size_t FileCheckBytes(std::uint32_t size, std::size_t bufferBytes) {
  return size < bufferBytes ? size : bufferBytes;
}
// The verdict of the file checksum check: the sum equals the low 16 bits of the expected value.
inline bool FileChecksumMatches(std::uint16_t sum, std::uint32_t expected) {
  return sum == (expected & 0xFFFF);
}

}  // namespace gui
