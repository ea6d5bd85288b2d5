#pragma once
// Bit packing for hand-made and encoded EFI-compressed streams: most significant bit first,
// the last byte padded with zero bits.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace efitest {

using Bytes = std::vector<std::uint8_t>;

class BitWriter {
 public:
  // The low `count` bits of value, highest first (count 0..32).
  void Put(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (bits_ % 8));
      ++bits_;
    }
  }
  // `count` one bits (unary runs).
  void Ones(int count) {
    for (int i = 0; i < count; ++i) Put(1, 1);
  }
  // A code length of the extra or the position set: 3 bits, and from 7 on a unary tail.
  void SmallLength(int length) {
    if (length < 7) {
      Put(static_cast<std::uint32_t>(length), 3);
      return;
    }
    Put(7, 3);
    Ones(length - 7);
    Put(0, 1);
  }
  const Bytes& bytes() const { return bytes_; }
  std::size_t bitCount() const { return bits_; }

 private:
  Bytes bytes_;
  std::size_t bits_ = 0;
};

// The 8-byte header (compressed size = body size, then the uncompressed size) and the body.
inline Bytes WithHeader(const Bytes& body, std::uint32_t originalSize) {
  Bytes stream;
  const auto compressed = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) stream.push_back(static_cast<std::uint8_t>(compressed >> (8 * i)));
  for (int i = 0; i < 4; ++i) stream.push_back(static_cast<std::uint8_t>(originalSize >> (8 * i)));
  stream.insert(stream.end(), body.begin(), body.end());
  return stream;
}

}  // namespace efitest
