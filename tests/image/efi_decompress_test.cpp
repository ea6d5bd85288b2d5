#include "image/efi_decompress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/efi_bit_writer.h"
#include "support/efi_encoder.h"

namespace {

using efitest::BitWriter;
using efitest::Bytes;
using flashcmd::EfiDecompress;
using flashcmd::EfiGetInfo;
using flashcmd::kEfiInvalidParameter;
using flashcmd::kEfiScratchSize;
using flashcmd::kEfiSuccess;

struct Decoded {
  std::uint32_t result;
  Bytes output;
};

Decoded Decode(const Bytes& stream, std::size_t destinationSize) {
  Decoded d{0, Bytes(destinationSize, 0xEE)};
  std::vector<std::uint8_t> scratch(kEfiScratchSize, 0xCC);
  d.result = EfiDecompress(stream.data(), stream.size(), d.output.data(), d.output.size(),
                           scratch.data(), scratch.size());
  return d;
}

Decoded DecodeAll(const Bytes& stream) {
  std::uint32_t size = 0;
  std::uint32_t scratch = 0;
  EXPECT_EQ(EfiGetInfo(stream.data(), stream.size(), &size, &scratch), kEfiSuccess);
  EXPECT_EQ(scratch, kEfiScratchSize);
  return Decode(stream, size);
}

// Reference meaning of a match: copy `length` bytes starting `distance` back, byte by byte.
void CopyMatch(Bytes& out, std::size_t length, std::size_t distance) {
  for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
}

std::uint32_t Lcg(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 16;
}

// Streams written bit by bit from the format definition, without the test encoder.

// A set with one symbol: count 0, then the symbol; its code has no bits.
void ConstantSet(BitWriter& w, int countBits, std::uint32_t symbol) {
  w.Put(0, countBits);
  w.Put(symbol, countBits);
}

// All 256 literals with 8-bit codes: the extra set is the constant 10 (length 8), so the 256
// lengths cost no bits and each literal's code is its own byte value.
void ByteLiteralChars(BitWriter& w) {
  ConstantSet(w, 5, 10);
  w.Put(256, 9);
}

TEST(EfiDecompressHandMade, ConstantTablesAndOverlappingMatchFromThePreviousBlock) {
  BitWriter w;
  w.Put(1, 16);            // block 1: one code
  ConstantSet(w, 5, 0);    // extra set
  ConstantSet(w, 9, 'Q');  // literal/length set: only 'Q'
  ConstantSet(w, 4, 0);    // position set
  w.Put(1, 16);            // block 2: one code
  ConstantSet(w, 5, 0);
  ConstantSet(w, 9, 256 + 7);  // only a match of length 10
  ConstantSet(w, 4, 0);        // distance 1: source and destination overlap
  const Decoded d = DecodeAll(efitest::WithHeader(w.bytes(), 11));
  ASSERT_EQ(d.result, kEfiSuccess);
  EXPECT_EQ(std::string(d.output.begin(), d.output.end()), std::string(11, 'Q'));
}

TEST(EfiDecompressHandMade, MatchAcrossThePieceBoundaryAndTheLargestDistance) {
  BitWriter w;
  Bytes expected;
  std::uint32_t seed = 7;
  w.Put(8190, 16);
  ByteLiteralChars(w);
  ConstantSet(w, 4, 0);
  for (int i = 0; i < 8190; ++i) {
    const auto byte = static_cast<std::uint8_t>(Lcg(seed));
    w.Put(byte, 8);
    expected.push_back(byte);
  }
  w.Put(2, 16);
  ConstantSet(w, 5, 0);
  ConstantSet(w, 9, 256 + 7);  // matches of length 10
  ConstantSet(w, 4, 13);       // position class 13: 4096 + 12 extra bits
  w.Put(8189 - 4096, 12);      // distance 8190: output 8190..8199 crosses 8192
  CopyMatch(expected, 10, 8190);
  w.Put(4095, 12);  // position 8191: the whole window back
  CopyMatch(expected, 10, 8192);
  const Decoded d = DecodeAll(efitest::WithHeader(w.bytes(), 8210));
  ASSERT_EQ(d.result, kEfiSuccess);
  EXPECT_EQ(d.output, expected);
}

// Explicit code lengths in every set: the extra set with its 2-bit zero run after the third
// length, all three zero-run codes among the literal/length lengths, and position lengths 1 to
// 13 whose 3-bit form continues in unary and whose longest codes exceed a byte.
TEST(EfiDecompressHandMade, ExplicitTablesWithZeroRunsAndLongPositionCodes) {
  BitWriter w;
  constexpr int kLiterals = 5000;
  w.Put(kLiterals + 14, 16);
  // Extra set: symbols 0, 1, 2 and 4 with 2-bit codes 00, 01, 10, 11; symbol 3 via the skip.
  w.Put(5, 5);
  w.Put(2, 3);
  w.Put(2, 3);
  w.Put(2, 3);
  w.Put(1, 2);  // one zero length (symbol 3)
  w.Put(2, 3);
  // Literal/length set: 'A', 'C', 'H' and 256 (match of 3), 2 bits each: 00, 01, 10, 11.
  w.Put(257, 9);
  w.Put(0b10, 2), w.Put(65 - 20, 9);   // 65 zeros
  w.Put(0b11, 2);                      // 'A' length 2
  w.Put(0b00, 2);                      // one zero
  w.Put(0b11, 2);                      // 'C'
  w.Put(0b01, 2), w.Put(4 - 3, 4);     // four zeros
  w.Put(0b11, 2);                      // 'H'
  w.Put(0b10, 2), w.Put(183 - 20, 9);  // 73..255
  w.Put(0b11, 2);                      // 256
  // Position set: class k has length k + 1 (class 13 shares 13 with class 12), so its code is
  // k ones and a zero, class 13 thirteen ones.
  w.Put(14, 4);
  for (int len : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13}) w.SmallLength(len);
  Bytes expected;
  std::uint32_t seed = 99;
  const char letters[] = {'A', 'C', 'H'};
  for (int i = 0; i < kLiterals; ++i) {
    const std::uint32_t pick = Lcg(seed) % 3;
    w.Put(pick, 2);
    expected.push_back(static_cast<std::uint8_t>(letters[pick]));
  }
  for (int cls = 0; cls <= 13; ++cls) {
    w.Put(0b11, 2);
    w.Ones(cls);
    if (cls < 13) w.Put(0, 1);
    std::uint32_t position = static_cast<std::uint32_t>(cls);
    if (cls > 1) {
      const std::uint32_t extra = cls == 13 ? 777 : (1u << (cls - 1)) - 1;  // within the output
      w.Put(extra, cls - 1);
      position = (1u << (cls - 1)) + extra;
    }
    CopyMatch(expected, 3, position + 1);
  }
  const Decoded d = DecodeAll(efitest::WithHeader(w.bytes(), kLiterals + 14 * 3));
  ASSERT_EQ(d.result, kEfiSuccess);
  EXPECT_EQ(d.output, expected);
}

// Text-like runs, repeats at every distance and bytes of skewed frequency, so that codes get
// long (past the 12-bit look-up) and matches reach back across the window.
Bytes RomLikeData(std::size_t size, std::uint32_t seed) {
  Bytes data;
  static const std::string kWords[] = {"Vexa GOP ", "BIOS_IDTF", "UEFI_REV",
                                       "\x55\xAA",  "PCIR",      "\0\0\0\0\0\0\0\0"};
  while (data.size() < size) {
    const std::uint32_t pick = Lcg(seed) % 8;
    if (pick < 3) {
      const std::string& word = kWords[Lcg(seed) % 6];
      data.insert(data.end(), word.begin(), word.end());
    } else if (pick < 5 && data.size() > 16) {
      const std::size_t distance = 1 + Lcg(seed) % std::min<std::size_t>(data.size(), 8192);
      const std::size_t length = 3 + Lcg(seed) % 40;
      CopyMatch(data, length, distance);
    } else {
      // Roughly geometric: byte b about twice as likely as b + 1.
      std::uint32_t byte = 0;
      while (byte < 255 && (Lcg(seed) & 1)) ++byte;
      data.push_back(static_cast<std::uint8_t>(byte));
    }
  }
  data.resize(size);
  return data;
}

TEST(EfiDecompressRoundTrip, SizesAroundTheWindow) {
  for (std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, 70000u}) {
    const Bytes data = RomLikeData(size, static_cast<std::uint32_t>(size) + 1);
    const Decoded d = DecodeAll(efitest::Compress(data));
    EXPECT_EQ(d.result, kEfiSuccess) << size;
    EXPECT_EQ(d.output, data) << size;
  }
}

TEST(EfiDecompressRoundTrip, ManySmallBlocksAndIncompressibleBytes) {
  Bytes random(30000);
  std::uint32_t seed = 5;
  for (auto& b : random) b = static_cast<std::uint8_t>(Lcg(seed));
  for (const Bytes& data : {RomLikeData(40000, 3), random}) {
    const Decoded d = DecodeAll(efitest::Compress(data, {.maxBlockCodes = 7, .maxChain = 64}));
    EXPECT_EQ(d.result, kEfiSuccess);
    EXPECT_EQ(d.output, data);
  }
}

TEST(EfiDecompressRoundTrip, LiteralCodesLongerThanTheLookUpTable) {
  // Byte k occurs fib(k) times, the distribution with the deepest code: 16 bytes give codes of
  // 1 to 15 bits. Literals only.
  Bytes data;
  std::uint32_t a = 1, b = 1;
  for (int k = 0; k < 16; ++k, a = std::exchange(b, a + b)) data.insert(data.end(), a, 'a' + k);
  std::uint32_t seed = 17;
  for (std::size_t i = data.size() - 1; i > 0; --i) std::swap(data[i], data[Lcg(seed) % (i + 1)]);
  const Decoded d = DecodeAll(efitest::Compress(data, {.maxBlockCodes = 65535, .maxChain = 0}));
  EXPECT_EQ(d.result, kEfiSuccess);
  EXPECT_EQ(d.output, data);
}

TEST(EfiDecompressDestination, ShortDestinationGetsEverythingThatFits) {
  const Bytes data = RomLikeData(20000, 11);
  const Bytes stream = efitest::Compress(data);
  for (std::size_t room : {19999u, 10000u, 0u}) {
    Bytes guarded(room + 64, 0xEE);
    std::vector<std::uint8_t> scratch(kEfiScratchSize);
    EXPECT_EQ(EfiDecompress(stream.data(), stream.size(), guarded.data(), room, scratch.data(),
                            scratch.size()),
              kEfiInvalidParameter)
        << room;
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + room, guarded.begin())) << room;
    EXPECT_EQ(Bytes(guarded.begin() + room, guarded.end()), Bytes(64, 0xEE)) << room;
  }
  const Decoded larger = Decode(stream, 20100);
  EXPECT_EQ(larger.result, kEfiSuccess);
  EXPECT_EQ(Bytes(larger.output.begin(), larger.output.begin() + 20000), data);
  EXPECT_EQ(Bytes(larger.output.begin() + 20000, larger.output.end()), Bytes(100, 0xEE));
}

TEST(EfiGetInfo, ReadsTheHeaderAndRefusesShortSources) {
  std::uint32_t size = 1;
  std::uint32_t scratch = 1;
  const Bytes seven(7, 0);
  EXPECT_EQ(EfiGetInfo(seven.data(), seven.size(), &size, &scratch), kEfiInvalidParameter);
  EXPECT_EQ(EfiGetInfo(nullptr, 8, &size, &scratch), kEfiInvalidParameter);
  // The header's size is reported as it stands; callers decide what they allocate.
  const Bytes huge = efitest::WithHeader({}, 0xFFFFFFFFu);
  EXPECT_EQ(EfiGetInfo(huge.data(), huge.size(), &size, &scratch), kEfiSuccess);
  EXPECT_EQ(size, 0xFFFFFFFFu);
  EXPECT_EQ(scratch, kEfiScratchSize);
}

struct BadStream {
  const char* name;
  std::function<Bytes()> make;
  std::size_t scratchSize = kEfiScratchSize;
};

// A block header up to (not including) the position set: a constant extra set and a constant
// literal 'A'.
BitWriter ConstantBlockStart() {
  BitWriter w;
  w.Put(1, 16);
  ConstantSet(w, 5, 0);
  ConstantSet(w, 9, 'A');
  return w;
}

// An extra set of two 1-bit codes: `low` (< 3) is 0, `high` (> 5) is 1.
void ExtraSetOf(BitWriter& w, int low, int high) {
  w.Put(static_cast<std::uint32_t>(high + 1), 5);
  for (int i = 0; i < 3; ++i) w.Put(i == low ? 1 : 0, 3);
  w.Put(3, 2);  // lengths 3..5 are 0
  for (int i = 6; i <= high; ++i) w.Put(i == high ? 1 : 0, 3);
}

Bytes Stream(const BitWriter& w, std::uint32_t original = 16) {
  return efitest::WithHeader(w.bytes(), original);
}

TEST(EfiDecompressFailure, CorruptStreamsFailCleanly) {
  const Bytes good = efitest::Compress(RomLikeData(300, 1));
  const std::vector<BadStream> cases = {
      {"source of 7 bytes", [] { return Bytes(7, 0); }},
      {"compressed size past the source",
       [&] {
         Bytes s = good;
         s[0] = static_cast<std::uint8_t>(s[0] + 1);
         return s;
       }},
      {"compressed size that wraps with the header",
       [&] {
         Bytes s = good;
         s[0] = 0xF9, s[1] = s[2] = s[3] = 0xFF;
         return s;
       }},
      {"scratch one byte short", [&] { return good; }, kEfiScratchSize - 1},
      {"extra count above 19",
       [] {
         BitWriter w;
         w.Put(1, 16), w.Put(20, 5);
         return Stream(w);
       }},
      {"constant extra symbol 19",
       [] {
         BitWriter w;
         w.Put(1, 16), ConstantSet(w, 5, 19);
         return Stream(w);
       }},
      {"literal/length count above 510",
       [] {
         // 256 lengths of 8 (a complete code by themselves), 254 single zeros, and one more
         // length for a 511th symbol.
         BitWriter w;
         w.Put(1, 16);
         ExtraSetOf(w, 0, 10);
         w.Put(511, 9);
         for (int i = 0; i < 256; ++i) w.Put(1, 1);
         for (int i = 0; i < 254; ++i) w.Put(0, 1);
         w.Put(1, 1);
         ConstantSet(w, 4, 0);
         w.Put(0x41, 8);
         return Stream(w, 1);
       }},
      {"constant literal/length symbol 510",
       [] {
         BitWriter w;
         w.Put(1, 16), ConstantSet(w, 5, 0), ConstantSet(w, 9, 510);
         return Stream(w);
       }},
      {"position count above 14",
       [] {
         // Lengths 1..13, 13 (complete) and one more for a 15th class.
         BitWriter w = ConstantBlockStart();
         w.Put(15, 4);
         for (int len : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13}) w.SmallLength(len);
         w.Put(1, 3);
         return Stream(w);
       }},
      {"constant position symbol 14",
       [] {
         BitWriter w = ConstantBlockStart();
         ConstantSet(w, 4, 14);
         return Stream(w);
       }},
      {"incomplete extra code",
       [] {
         BitWriter w;
         w.Put(1, 16), w.Put(1, 5), w.Put(1, 3);  // one code of length 1
         return Stream(w);
       }},
      {"extra lengths all zero",
       [] {
         BitWriter w;
         w.Put(1, 16), w.Put(4, 5);
         w.Put(0, 3), w.Put(0, 3), w.Put(0, 3), w.Put(0, 2), w.Put(0, 3);
         return Stream(w);
       }},
      {"oversubscribed position code",
       [] {
         BitWriter w = ConstantBlockStart();
         w.Put(3, 4), w.Put(1, 3), w.Put(1, 3), w.Put(1, 3);
         return Stream(w);
       }},
      {"code length 17",
       [] {
         BitWriter w = ConstantBlockStart();
         w.Put(2, 4), w.Put(7, 3), w.Ones(10), w.Put(0, 1), w.Put(1, 3);
         return Stream(w);
       }},
      {"zero run past 510 lengths",
       [] {
         // 256 lengths of 8, then a run of 255 zeros that ends at 511.
         BitWriter w;
         w.Put(1, 16);
         ExtraSetOf(w, 2, 10);
         w.Put(510, 9);
         for (int i = 0; i < 256; ++i) w.Put(1, 1);
         w.Put(0, 1), w.Put(255 - 20, 9);
         ConstantSet(w, 4, 0);
         w.Put(0x41, 8);
         return Stream(w, 1);
       }},
  };
  for (const auto& c : cases) {
    const Bytes stream = c.make();
    Bytes out(64, 0);
    std::vector<std::uint8_t> scratch(c.scratchSize);
    EXPECT_EQ(
        EfiDecompress(stream.data(), stream.size(), out.data(), 16, scratch.data(), scratch.size()),
        kEfiInvalidParameter)
        << c.name;
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(48, 0)) << c.name;
  }
}

TEST(EfiDecompressFailure, TruncationAndBitFlipsNeverReachOutsideTheBuffers) {
  const Bytes data = RomLikeData(600, 21);
  const Bytes stream = efitest::Compress(data);
  ASSERT_EQ(DecodeAll(stream).output, data);
  std::vector<std::uint8_t> scratch(kEfiScratchSize);
  for (std::size_t cut = 0; cut < stream.size(); ++cut) {
    const Bytes prefix(stream.begin(), stream.begin() + cut);
    Bytes out(data.size());
    EXPECT_EQ(EfiDecompress(prefix.data(), prefix.size(), out.data(), out.size(), scratch.data(),
                            scratch.size()),
              kEfiInvalidParameter)
        << cut;
  }
  for (std::size_t bit = 64; bit < stream.size() * 8; ++bit) {
    Bytes flipped = stream;
    flipped[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    Bytes out(data.size() + 32, 0xEE);
    EfiDecompress(flipped.data(), flipped.size(), out.data(), data.size(), scratch.data(),
                  scratch.size());
    EXPECT_EQ(Bytes(out.begin() + data.size(), out.end()), Bytes(32, 0xEE)) << bit;
  }
}

}  // namespace
