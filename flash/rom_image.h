#pragma once
// Option-ROM image bytes as the flash context needs them for its checks.
#include <cstdint>

namespace flash {

// Length of the image whose header is at `header` (0 unless it starts 0x55 0xAA): the 16-bit
// size field for an EFI image (0x0EF1 at offset 4), else the size byte, in 512-byte units.
uint64_t RomImageLength(const uint8_t* header);

// 32-bit byte sum of [0, length), leaving out the inclusive offset pairs of `list` when `skip`
// is set. A pair counts only when the walk reaches its first offset exactly.
uint32_t ByteSumSkipping(const uint8_t* bytes, uint64_t length, bool skip, const uint32_t* list,
                         uint64_t count);

}  // namespace flash
