#include "flash/rom_image.h"

namespace flash {

uint64_t RomImageLength(const uint8_t* h) {
  if (!(h[0] == 0x55 && h[1] == 0xAA)) return 0;
  if (h[4] == 0xF1 && h[5] == 0x0E) return uint64_t(h[2] | h[3] << 8) * 512;
  return uint64_t(h[2]) * 512;
}

uint32_t ByteSumSkipping(const uint8_t* bytes, uint64_t length, bool skip, const uint32_t* list,
                         uint64_t count) {
  uint32_t sum = 0;
  uint64_t pair = 0;
  for (uint64_t j = 0; j < length; ++j) {
    if (skip && pair + 1 < count && j == list[pair]) {
      uint64_t last = list[pair + 1];
      j = last < length ? last : length - 1;
      pair += 2;
      continue;
    }
    sum += bytes[j];
  }
  return sum;
}

}  // namespace flash
