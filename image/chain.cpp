#include "image/chain.h"

namespace {

bool IsEfiImageAt(const std::uint8_t* bytes, std::size_t length, std::uint64_t offset) {
  return ImageU16(bytes, length, offset + 4) == kEfiImageSignature;
}

}  // namespace

bool IsOptionRom(const std::uint8_t* image, std::size_t length) {
  return ImageU16(image, length, 0) == kOptionRomSignature && ImageU8(image, length, 2) != 0;
}

std::uint32_t ImageChecksum32(const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < length; ++i) r = ((r << 1) | (r >> 31)) ^ bytes[i];
  return r;
}

void BuildImageChain(ImageChain& chain, const std::uint8_t* bytes, std::size_t length) {
  chain.count = 0;
  std::uint64_t offset = 0;
  while (offset < length && chain.count < ImageChain::kMaxEntries) {
    if (ImageU16(bytes, length, offset) != kOptionRomSignature) break;
    ImageChainEntry entry;
    entry.kind =
        IsEfiImageAt(bytes, length, offset) ? ImageChainEntry::kEfi : ImageChainEntry::kLegacy;
    entry.size = RomImageLength(bytes + offset, static_cast<std::size_t>(length - offset));
    chain.entries[chain.count++] = entry;
    if (entry.size == 0) break;
    offset += entry.size;
  }
}
