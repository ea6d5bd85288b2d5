#pragma once
// Option-ROM images as the flasher sees them: the signature test, the length of one image, the
// list of images a ROM holds (legacy image, then EFI image) and the two checksums images carry.
// Every function takes the buffer's length and reads nothing at or beyond it.
#include <cstddef>
#include <cstdint>

#include "flash/rom_image.h"
#include "hwaccess/little_endian.h"

// Little-endian reads that treat bytes beyond the buffer as absent: the result is 0 unless the
// whole value lies inside the buffer. Offsets come from untrusted images, so callers use these
// instead of indexing.
inline bool ImageHas(std::size_t length, std::uint64_t offset, std::uint64_t count) {
  return offset <= length && count <= length - offset;
}
inline std::uint8_t ImageU8(const std::uint8_t* bytes, std::size_t length, std::uint64_t offset) {
  return ImageHas(length, offset, 1) ? bytes[offset] : 0;
}
inline std::uint16_t ImageU16(const std::uint8_t* bytes, std::size_t length, std::uint64_t offset) {
  return ImageHas(length, offset, 2) ? hwaccess::GetLe16(bytes + offset) : 0;
}
inline std::uint32_t ImageU32(const std::uint8_t* bytes, std::size_t length, std::uint64_t offset) {
  return ImageHas(length, offset, 4) ? hwaccess::GetLe32(bytes + offset) : 0;
}
inline std::uint64_t ImageU64(const std::uint8_t* bytes, std::size_t length, std::uint64_t offset) {
  return ImageHas(length, offset, 8) ? hwaccess::GetLe64(bytes + offset) : 0;
}

constexpr std::uint16_t kOptionRomSignature = 0xAA55;
constexpr std::uint16_t kEfiImageSignature = 0x0EF1;

struct ImageChainEntry {
  enum Kind : std::uint32_t { kLegacy = 1, kEfi = 2 };
  std::uint32_t kind = 0;
  std::uint64_t size = 0;  // bytes, as the image header declares it
};

// The images of one ROM. Only the first two are kept: a legacy image followed by an EFI image is
// the layout the tool handles.
struct ImageChain {
  static constexpr std::uint8_t kMaxEntries = 2;

  ImageChainEntry entries[kMaxEntries] = {};
  std::uint64_t romSize = 0;  // set by the chain's owner, never by the walk
  std::uint8_t count = 0;

  const ImageChainEntry* Entry(std::uint8_t index) const {
    return index < count ? &entries[index] : nullptr;
  }
  std::uint8_t Count() const { return count; }
  std::uint64_t RomSize() const { return romSize; }
  void SetRomSize(std::uint64_t size) { romSize = size; }
  void Clear() {
    romSize = 0;
    count = 0;
  }
};

// True when the buffer starts with 0xAA55 and a non-zero size byte.
bool IsOptionRom(const std::uint8_t* image, std::size_t length);

// Bytes of the image that starts the buffer; the byte sum with skipped ranges. The flash
// context checks ROMs with the same two functions.
using flash::ByteSumSkipping;
using flash::RomImageLength;

// Rotate-left-and-xor checksum over the bytes.
std::uint32_t ImageChecksum32(const std::uint8_t* bytes, std::size_t length);

// Walks the images from offset 0; leaves romSize as it was.
void BuildImageChain(ImageChain& chain, const std::uint8_t* bytes, std::size_t length);
