#include "image/varint.h"

#include <cstdio>

void ReportVarIntOverflow() {
  std::fputs("\nError: the size of an extensible length variable has been exceeded.\n", stdout);
  std::fflush(stdout);
}

std::uint32_t DecodeVarInt(const std::uint8_t* bytes, std::size_t length) {
  if (length < 1) {
    ReportVarIntOverflow();
    return 0;
  }
  const std::uint32_t b0 = bytes[0];
  if (b0 < 0x80) return b0;
  if (length < 2) {
    ReportVarIntOverflow();
    return 0;
  }
  const std::uint32_t b1 = bytes[1];
  if (b1 < 0x80) return (b0 & 0x7F) << 7 | (b1 & 0x7F);
  if (length < 3 || bytes[2] >= 0x80 || (b0 & 0x7C) != 0) {
    ReportVarIntOverflow();
    return 0;
  }
  return (b0 & 0x03) << 14 | (b1 & 0x7F) << 7 | (bytes[2] & 0x7F);
}

std::uint32_t VarIntLength(const std::uint8_t* bytes, std::size_t length) {
  for (std::size_t i = 0; i < 3 && i < length; ++i) {
    if (bytes[i] < 0x80) return static_cast<std::uint32_t>(i + 1);
  }
  ReportVarIntOverflow();
  return 0;
}
