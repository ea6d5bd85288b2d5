#pragma once
// The two identification blocks a board can carry at the very end of its ROM, outside the VBIOS
// image proper: the ISR block (build and board number) and the production serial-number block
// (a 12-digit serial number in two halves of six). Positions count back from the ROM size;
// numbers are little-endian. A block is present when both its signatures are in place and
// valid when its bytes sum to 0 modulo 256.
#include <cstddef>
#include <cstdint>

namespace flashcmd {

class CFlashCmd;

struct SerialBlockKind {
  const char* signature;
  std::size_t signatureLength;
  std::size_t length;
  std::uint64_t fromEnd;  // the block starts at ROM size - fromEnd
};

constexpr SerialBlockKind kIsrBlock{"ISR", 3, 20, 20};
constexpr SerialBlockKind kSerialNumberBlock{"SN", 2, 16, 36};

constexpr std::size_t kSerialBlockMaxBytes = 20;
constexpr std::uint32_t kSerialHalfDigits = 6;

bool SerialBlockPresent(const SerialBlockKind& kind, const std::uint8_t* block);
bool SerialBlockValid(const SerialBlockKind& kind, const std::uint8_t* block);
// The two numbers of a block (build and board, or the serial number's halves).
void SerialBlockNumbers(const std::uint8_t* block, std::uint32_t& first, std::uint32_t& second);
// Signatures, the two numbers and the checksum; `block` holds kind.length bytes.
void BuildSerialBlock(const SerialBlockKind& kind, std::uint32_t first, std::uint32_t second,
                      std::uint8_t* block);
// Where the block sits in a ROM of `romSize` bytes; false when the ROM is too small to hold it.
bool SerialBlockPosition(const SerialBlockKind& kind, std::uint64_t romSize,
                         std::uint64_t& position);

// The program command's "-keepisrsn" / "-keepprodsn": turns the image of `length` bytes in
// `image` (a buffer of at least `capacity` bytes) into a whole-ROM image that carries the
// blocks the adapter's ROM holds now. The bytes from the image's end to the ROM size become
// 0xFF first; a kept block inside the first image gets its checksums brought up to date.
// Returns 0 with `length` set to the ROM size; 2 or 3 (selection, ROM size 0 or a ROM too small
// for a block), 10 (short read, or a ROM larger than the work buffer) or 7 (image larger than
// the ROM, or a ROM larger than `capacity`), the image untouched but for the fill. Nothing is
// printed.
int KeepSerialBlocks(CFlashCmd& cmd, std::uint8_t number, std::uint8_t* image,
                     std::uint64_t& length, std::uint64_t capacity, bool keepIsr,
                     bool keepSerialNumber);

}  // namespace flashcmd
