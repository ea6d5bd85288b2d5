#pragma once
#include <cstdint>

namespace platform {

// Firmware tables by provider and table id, with the system's two-call convention: a call with
// no buffer (or one too small) returns the size needed; 0 means the table does not exist.
class FirmwareTables {
 public:
  virtual ~FirmwareTables() = default;
  // Table ids of the provider, 4 bytes each, into buffer; returns the bytes needed.
  virtual uint32_t Enumerate(uint32_t provider, uint8_t* buffer, uint32_t size) = 0;
  // The table's bytes into buffer when it fits; returns the table's size (0: none).
  virtual uint32_t Get(uint32_t provider, uint32_t tableId, uint8_t* buffer, uint32_t size) = 0;
};

// The system names the two differently. A provider id is written as a four-character constant,
// first character in the high byte ('ACPI' is 0x41435049). A table id is the table's signature
// as it lies in memory, first character in the low byte: the id of "MCFG" is 0x4746434D, the
// dword whose bytes read M, C, F, G.
constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}
constexpr uint32_t TableId(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

}  // namespace platform
