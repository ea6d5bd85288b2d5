#include "adapter/serial_blocks.h"

#include <algorithm>
#include <cstring>

#include "adapter/flash_cmd.h"
#include "hwaccess/little_endian.h"

namespace flashcmd {
namespace {

constexpr std::size_t kSecondSignature = 14;
constexpr std::size_t kFirstNumber = 4;
constexpr std::size_t kSecondNumber = 8;
constexpr std::size_t kChecksum = 13;

std::uint8_t ByteSum(const std::uint8_t* bytes, std::size_t length) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum = std::uint8_t(sum + bytes[i]);
  return sum;
}

}  // namespace

bool SerialBlockPresent(const SerialBlockKind& kind, const std::uint8_t* block) {
  return std::memcmp(block, kind.signature, kind.signatureLength) == 0 &&
         std::memcmp(block + kSecondSignature, kind.signature, kind.signatureLength) == 0;
}

bool SerialBlockValid(const SerialBlockKind& kind, const std::uint8_t* block) {
  return ByteSum(block, kind.length) == 0;
}

void SerialBlockNumbers(const std::uint8_t* block, std::uint32_t& first, std::uint32_t& second) {
  first = hwaccess::GetLe32(block + kFirstNumber);
  second = hwaccess::GetLe32(block + kSecondNumber);
}

void BuildSerialBlock(const SerialBlockKind& kind, std::uint32_t first, std::uint32_t second,
                      std::uint8_t* block) {
  std::memset(block, 0, kind.length);
  std::memcpy(block, kind.signature, kind.signatureLength);
  std::memcpy(block + kSecondSignature, kind.signature, kind.signatureLength);
  hwaccess::PutLe32(block + kFirstNumber, first);
  hwaccess::PutLe32(block + kSecondNumber, second);
  block[kChecksum] = std::uint8_t(-ByteSum(block, kind.length));
}

bool SerialBlockPosition(const SerialBlockKind& kind, std::uint64_t romSize,
                         std::uint64_t& position) {
  if (romSize < kind.fromEnd) return false;
  position = romSize - kind.fromEnd;
  return true;
}

int KeepSerialBlocks(CFlashCmd& cmd, std::uint8_t number, std::uint8_t* image,
                     std::uint64_t& length, std::uint64_t capacity, bool keepIsr,
                     bool keepSerialNumber) {
  if (int r = ReadRomHeader(cmd, number, 0)) return r;
  const std::uint64_t romSize = cmd.adapters[number].RomSize();
  // The blocks sit at the ROM's end: a read cut at the work buffer does not reach them.
  if (cmd.workLength < romSize) return kResultReadFailed;
  // Cutting the image to the ROM would flash a damaged image; the image is refused instead.
  if (length > romSize || romSize > capacity) return kResultNotErased;
  const SerialBlockKind* kinds[2] = {keepIsr ? &kIsrBlock : nullptr,
                                     keepSerialNumber ? &kSerialNumberBlock : nullptr};
  std::uint64_t positions[2] = {};
  for (int i = 0; i < 2; ++i) {
    if (kinds[i] && !SerialBlockPosition(*kinds[i], romSize, positions[i]))
      return kResultFlashNotDetected;
  }
  // The whole ROM size is programmed: what lies past the image must not be stale buffer bytes.
  std::fill(image + length, image + romSize, std::uint8_t(0xFF));
  length = romSize;
  const std::uint64_t legacy =
      IsOptionRom(image, std::size_t(romSize)) ? std::uint64_t(image[2]) * 512 : 0;
  for (int i = 0; i < 2; ++i) {
    if (!kinds[i] || !SerialBlockPresent(*kinds[i], cmd.work.get() + positions[i])) continue;
    std::memcpy(image + positions[i], cmd.work.get() + positions[i], kinds[i]->length);
    if (legacy > positions[i]) FixImageChecksums(image, std::size_t(romSize), legacy);
  }
  return kResultOk;
}

}  // namespace flashcmd
