#pragma once
// Decoder for the EFI compression format that option ROMs use for their compressed UEFI driver
// images: an 8-byte header (compressed size, uncompressed size, both 32-bit little-endian), then
// blocks of Huffman-coded literals, match lengths and match positions over an 8 KB window.
//
// Every input is untrusted: both functions take the buffer lengths, never read or write outside
// them, and answer any truncated or corrupt stream with kEfiInvalidParameter.
#include <cstddef>
#include <cstdint>

namespace flashcmd {

inline constexpr std::uint32_t kEfiSuccess = 0;
inline constexpr std::uint32_t kEfiInvalidParameter = 0x80000002;

// The caller supplies the decoder's working memory (tables and window) of at least this size.
inline constexpr std::uint32_t kEfiScratchSize = 21560;

// Reads the header: destinationSize is the uncompressed size, scratchSize is kEfiScratchSize.
// Fails only for a source shorter than the header. The size comes straight from the stream, so
// callers that allocate it decide how much they are willing to allocate.
std::uint32_t EfiGetInfo(const std::uint8_t* source, std::size_t sourceSize,
                         std::uint32_t* destinationSize, std::uint32_t* scratchSize);

// Decodes the whole stream into destination. The destination may be larger or smaller than the
// uncompressed size; running past its end fails after everything that fits has been written.
std::uint32_t EfiDecompress(const std::uint8_t* source, std::size_t sourceSize,
                            std::uint8_t* destination, std::size_t destinationSize, void* scratch,
                            std::size_t scratchSize);

}  // namespace flashcmd
