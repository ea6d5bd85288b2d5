#include "image/efi_decompress.h"

#include <cstring>
#include <memory>
#include <new>

#include "hwaccess/little_endian.h"

namespace flashcmd {
namespace {

// Symbol sets of the format: the literal/length set, the set that codes the literal/length code
// lengths ("extra" set) and the position set, with the widths of their counts in a block header.
constexpr int kCharSymbols = 510;  // 256 literals + match lengths 3..256
constexpr int kExtraSymbols = 19;  // 0..2 code runs of zero lengths, 3..18 code lengths 1..16
constexpr int kPosSymbols = 14;    // position classes for the 8 KB window
constexpr int kCharCountBits = 9;
constexpr int kExtraCountBits = 5;
constexpr int kPosCountBits = 4;
constexpr int kExtraSkipIndex = 3;  // after the third extra length comes a 2-bit run of zeros
constexpr int kNoSkipIndex = -1;
constexpr int kMaxCodeLength = 16;
constexpr int kMinMatch = 3;
constexpr std::uint32_t kWindowSize = 8192;
constexpr std::uint32_t kHeaderSize = 8;

// Most significant bit first. Reads at most `size` bytes and yields zero bits once they run out,
// so a short stream can never make the decoder read past its buffer.
class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { Refill(); }

  std::uint32_t Peek16() const { return static_cast<std::uint32_t>(bits_ >> 48); }

  void Skip(int count) {
    bits_ <<= count;
    available_ -= count;
    if (available_ < 16) Refill();
  }

  std::uint32_t Get(int count) {
    if (count == 0) return 0;
    const auto value = static_cast<std::uint32_t>(bits_ >> (64 - count));
    Skip(count);
    return value;
  }

 private:
  void Refill() {
    while (available_ <= 56) {
      const std::uint64_t byte = position_ < size_ ? data_[position_++] : 0;
      bits_ |= byte << (56 - available_);
      available_ += 8;
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  std::uint64_t bits_ = 0;
  int available_ = 0;
};

// Canonical prefix code: codes of equal length are consecutive in symbol order, shorter codes
// come first. Codes up to kTableBits long resolve with one table look-up; longer ones (rare)
// are found by comparing against the first code of each length.
template <int kSymbols, int kTableBits>
class PrefixCode {
 public:
  std::uint8_t length[kSymbols];

  // Builds the tables from `length` for the first `symbols` entries. Only a complete code is
  // accepted: an incomplete or oversubscribed one would leave look-ups without a symbol.
  bool Build(int symbols) {
    std::uint16_t count[kMaxCodeLength + 1] = {};
    for (int s = 0; s < symbols; ++s) ++count[length[s]];
    std::uint32_t next = 0;  // left-aligned in 16 bits
    int index = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
      count_[len] = count[len];
      first_code_[len] = next >> (kMaxCodeLength - len);
      first_index_[len] = static_cast<std::uint16_t>(index);
      index += count[len];
      next += std::uint32_t{count[len]} << (kMaxCodeLength - len);
    }
    if (next != 1u << kMaxCodeLength) return false;

    std::uint16_t fill[kMaxCodeLength + 1];
    for (int len = 1; len <= kMaxCodeLength; ++len) fill[len] = first_index_[len];
    for (int s = 0; s < symbols; ++s) {
      if (length[s] != 0) sorted_[fill[length[s]]++] = static_cast<std::uint16_t>(s);
    }
    for (int i = 0; i < index; ++i) {
      const int s = sorted_[i];
      const int len = length[s];
      const std::uint32_t code = first_code_[len] + (i - first_index_[len]);
      if (len <= kTableBits) {
        const std::uint32_t start = code << (kTableBits - len);
        for (std::uint32_t e = 0; e < (1u << (kTableBits - len)); ++e) {
          table_[start + e] = static_cast<std::uint16_t>(s);
        }
      } else {
        table_[code >> (len - kTableBits)] = kLongCode;
      }
    }
    return true;
  }

  // The degenerate code of a set with a single symbol: it takes no bits at all.
  void Constant(std::uint16_t symbol) {
    std::memset(length, 0, sizeof length);
    for (auto& entry : table_) entry = symbol;
  }

  int Decode(BitReader& bits) const {
    const std::uint32_t peek = bits.Peek16();
    const std::uint16_t entry = table_[peek >> (kMaxCodeLength - kTableBits)];
    if (entry != kLongCode) {
      bits.Skip(length[entry]);
      return entry;
    }
    for (int len = kTableBits + 1; len <= kMaxCodeLength; ++len) {
      const std::uint32_t offset = (peek >> (kMaxCodeLength - len)) - first_code_[len];
      if (offset < count_[len]) {
        bits.Skip(len);
        return sorted_[first_index_[len] + offset];
      }
    }
    return 0;  // not reached: Build accepts complete codes only
  }

 private:
  static constexpr std::uint16_t kLongCode = 0xFFFF;

  std::uint16_t table_[1u << kTableBits];
  std::uint16_t sorted_[kSymbols];
  std::uint32_t first_code_[kMaxCodeLength + 1];
  std::uint16_t first_index_[kMaxCodeLength + 1];
  std::uint16_t count_[kMaxCodeLength + 1];
};

// Everything one decompression keeps; it lives in the caller's scratch area.
struct DecoderState {
  PrefixCode<kCharSymbols, 12> chars;
  // Codes the extra set while a block header is read, then the position set.
  PrefixCode<kExtraSymbols, 8> small;
  std::uint8_t window[kWindowSize];
  std::uint32_t block_remaining;  // literal/length codes left in the current block
  std::uint32_t match_remaining;  // bytes of the current match not yet copied
  std::uint32_t match_distance;   // 1..8192 bytes back
};
static_assert(sizeof(DecoderState) + alignof(DecoderState) - 1 <= kEfiScratchSize,
              "decoder state must fit the scratch size callers are told");

// Code lengths of the extra or the position set: a count, then each length in 3 bits, where 7
// continues in unary (one more per 1 bit, ended by a 0 bit).
bool ReadSmallLengths(DecoderState& state, BitReader& bits, int symbols, int countBits,
                      int skipIndex) {
  auto& code = state.small;
  const std::uint32_t count = bits.Get(countBits);
  if (count == 0) {
    const std::uint32_t symbol = bits.Get(countBits);
    if (symbol >= static_cast<std::uint32_t>(symbols)) return false;
    code.Constant(static_cast<std::uint16_t>(symbol));
    return true;
  }
  if (count > static_cast<std::uint32_t>(symbols)) return false;
  std::memset(code.length, 0, sizeof code.length);
  std::uint32_t i = 0;
  while (i < count) {
    std::uint32_t len = bits.Get(3);
    if (len == 7) {
      while (bits.Get(1) == 1) {
        if (++len > kMaxCodeLength) return false;
      }
    }
    code.length[i++] = static_cast<std::uint8_t>(len);
    if (static_cast<int>(i) == skipIndex) {
      const std::uint32_t zeros = bits.Get(2);
      if (i + zeros > static_cast<std::uint32_t>(symbols)) return false;
      i += zeros;  // lengths are already 0
    }
  }
  return code.Build(symbols);
}

// Code lengths of the literal/length set, each coded with the extra set just read.
bool ReadCharLengths(DecoderState& state, BitReader& bits) {
  auto& code = state.chars;
  const std::uint32_t count = bits.Get(kCharCountBits);
  if (count == 0) {
    const std::uint32_t symbol = bits.Get(kCharCountBits);
    if (symbol >= kCharSymbols) return false;
    code.Constant(static_cast<std::uint16_t>(symbol));
    return true;
  }
  if (count > kCharSymbols) return false;
  std::memset(code.length, 0, sizeof code.length);
  std::uint32_t i = 0;
  while (i < count) {
    const int extra = state.small.Decode(bits);
    if (extra <= 2) {
      std::uint32_t zeros = 1;
      if (extra == 1) zeros = bits.Get(4) + 3;
      if (extra == 2) zeros = bits.Get(kCharCountBits) + 20;
      if (i + zeros > kCharSymbols) return false;
      i += zeros;
    } else {
      code.length[i++] = static_cast<std::uint8_t>(extra - 2);
    }
  }
  return code.Build(kCharSymbols);
}

bool ReadBlockHeader(DecoderState& state, BitReader& bits) {
  // The count is a 16-bit down-counter in the format; 0 stands for 65536 codes.
  const std::uint32_t codes = bits.Get(16);
  state.block_remaining = codes == 0 ? 0x10000 : codes;
  return ReadSmallLengths(state, bits, kExtraSymbols, kExtraCountBits, kExtraSkipIndex) &&
         ReadCharLengths(state, bits) &&
         ReadSmallLengths(state, bits, kPosSymbols, kPosCountBits, kNoSkipIndex);
}

// Decodes the next `size` output bytes into window[0..size). Pieces start at multiples of the
// window size, so window offsets and output positions agree modulo 8192; a match may run on
// from one piece into the next.
bool DecodePiece(DecoderState& state, BitReader& bits, std::uint32_t size) {
  std::uint8_t* const window = state.window;
  std::uint32_t at = 0;
  while (at < size) {
    if (state.match_remaining != 0) {
      std::uint32_t run = size - at;
      if (run > state.match_remaining) run = state.match_remaining;
      state.match_remaining -= run;
      // Byte by byte on purpose: source and destination overlap for short distances.
      for (; run != 0; --run, ++at) {
        window[at] = window[(at - state.match_distance) & (kWindowSize - 1)];
      }
      continue;
    }
    if (state.block_remaining == 0 && !ReadBlockHeader(state, bits)) return false;
    --state.block_remaining;
    const int symbol = state.chars.Decode(bits);
    if (symbol < 256) {
      window[at++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    state.match_remaining = static_cast<std::uint32_t>(symbol - 256 + kMinMatch);
    std::uint32_t position = static_cast<std::uint32_t>(state.small.Decode(bits));
    if (position > 1) position = (1u << (position - 1)) + bits.Get(static_cast<int>(position - 1));
    state.match_distance = position + 1;
  }
  return true;
}

}  // namespace

std::uint32_t EfiGetInfo(const std::uint8_t* source, std::size_t sourceSize,
                         std::uint32_t* destinationSize, std::uint32_t* scratchSize) {
  if (source == nullptr || destinationSize == nullptr || scratchSize == nullptr ||
      sourceSize < kHeaderSize) {
    return kEfiInvalidParameter;
  }
  *destinationSize = hwaccess::GetLe32(source + 4);
  *scratchSize = kEfiScratchSize;
  return kEfiSuccess;
}

std::uint32_t EfiDecompress(const std::uint8_t* source, std::size_t sourceSize,
                            std::uint8_t* destination, std::size_t destinationSize, void* scratch,
                            std::size_t scratchSize) {
  if (source == nullptr || scratch == nullptr || scratchSize < kEfiScratchSize ||
      sourceSize < kHeaderSize || (destination == nullptr && destinationSize != 0)) {
    return kEfiInvalidParameter;
  }
  const std::uint32_t compressed = hwaccess::GetLe32(source);
  const std::uint32_t original = hwaccess::GetLe32(source + 4);
  if (std::uint64_t{compressed} + kHeaderSize > sourceSize) return kEfiInvalidParameter;

  std::memset(scratch, 0, kEfiScratchSize);
  void* place = scratch;
  std::size_t room = kEfiScratchSize;
  place = std::align(alignof(DecoderState), sizeof(DecoderState), place, room);
  auto& state = *new (place) DecoderState();

  BitReader bits(source + kHeaderSize, compressed);
  std::uint64_t produced = 0;
  while (produced < original) {
    std::uint32_t piece = kWindowSize;
    if (original - produced < piece) piece = static_cast<std::uint32_t>(original - produced);
    if (!DecodePiece(state, bits, piece)) return kEfiInvalidParameter;
    const std::uint64_t room_left = destinationSize - produced;  // produced never exceeds it
    const std::size_t fits = piece <= room_left ? piece : static_cast<std::size_t>(room_left);
    if (fits != 0) std::memcpy(destination + produced, state.window, fits);
    if (fits < piece) return kEfiInvalidParameter;
    produced += piece;
  }
  return kEfiSuccess;
}

}  // namespace flashcmd
