#pragma once
// Option-ROM image bytes as both the flash context and the image layer read them. Every
// function takes the buffer's length; bytes outside it count as absent.
#include <cstddef>
#include <cstdint>

namespace flash {

// Bytes of the image that starts the buffer (0 without the 0x55 0xAA signature). EFI images
// (0x0EF1 at offset 4) carry a 16-bit count of 512-byte blocks, legacy images an 8-bit one.
std::uint64_t RomImageLength(const std::uint8_t* image, std::size_t length);

// Byte sum that, when skip is set, leaves out the inclusive ranges {first, last} listed as pairs
// in ascending order. A range counts only when the walk reaches its first offset exactly; an odd
// last value is not a range, and a range that ends before it starts skips only its first offset.
std::uint32_t ByteSumSkipping(const std::uint8_t* bytes, std::size_t length, bool skip,
                              const std::uint32_t* offsets, std::size_t offsetCount);

}  // namespace flash
