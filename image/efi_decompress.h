#pragma once
// Decoder for the EFI compression format that option ROMs use for their compressed UEFI driver
// images: an 8-byte header (compressed size, uncompressed size, both 32-bit little-endian), then
// blocks of Huffman-coded literals, match lengths and match positions over an 8 KB window.
//
// Every input is untrusted: both functions take the buffer lengths and never read past the
// source or write past the destination (or the scratch area). What fails with
// kEfiInvalidParameter is a source shorter than its header or than the compressed size the
// header states, a scratch area that is too small, a block header whose code tables are not
// complete codes or name more lengths than a table holds, and output that runs past the
// destination. A stream is not otherwise known to
// be whole: past the stated compressed size the decoder reads zero bits, as the format defines,
// so a stream cut short together with its size field decodes into zeros or whatever those bits
// spell, and a successful result does not prove the output is the data that was compressed.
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
