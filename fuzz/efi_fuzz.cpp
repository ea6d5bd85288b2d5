// Untrusted compressed streams, as an option ROM's EFI image may hold them: header parsing, then
// decoding into a buffer of the reported size (capped so a huge header cannot exhaust memory).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/quiet.h"
#include "image/efi_decompress.h"

namespace {
// Two window pieces: enough for matches that reach back across a piece boundary, and small
// enough that a tiny input asking for megabytes of output costs little, with the decoder's
// per-byte loop traced for coverage.
constexpr std::uint32_t kOutputCap = 2u * 8192;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::QuietByDefault(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t destinationSize = 0;
  std::uint32_t scratchSize = 0;
  if (flashcmd::EfiGetInfo(data, size, &destinationSize, &scratchSize) != flashcmd::kEfiSuccess) {
    return 0;
  }
  if (destinationSize > kOutputCap) destinationSize = kOutputCap;
  // Exact sizes, so that any access past either buffer is caught.
  std::vector<std::uint8_t> destination(destinationSize);
  std::vector<std::uint8_t> scratch(scratchSize);
  flashcmd::EfiDecompress(data, size, destination.data(), destination.size(), scratch.data(),
                          scratch.size());
  return 0;
}
