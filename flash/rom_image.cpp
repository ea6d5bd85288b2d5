#include "flash/rom_image.h"

#include "hwaccess/little_endian.h"

namespace flash {

std::uint64_t RomImageLength(const std::uint8_t* h, std::size_t length) {
  if (length < 3 || h[0] != 0x55 || h[1] != 0xAA) return 0;
  if (length >= 6 && h[4] == 0xF1 && h[5] == 0x0E)
    return std::uint64_t(hwaccess::GetLe16(h + 2)) * 512;
  return std::uint64_t(h[2]) * 512;
}

std::uint32_t ByteSumSkipping(const std::uint8_t* bytes, std::size_t length, bool skip,
                              const std::uint32_t* offsets, std::size_t offsetCount) {
  std::uint32_t sum = 0;
  std::size_t pair = 0;
  for (std::size_t j = 0; j < length; ++j) {
    if (skip && pair + 1 < offsetCount && j == offsets[pair]) {
      std::size_t last = offsets[pair + 1];
      if (last > length - 1) last = length - 1;
      if (last > j) j = last;
      pair += 2;
      continue;
    }
    sum += bytes[j];
  }
  return sum;
}

}  // namespace flash
