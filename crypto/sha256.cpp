#include "crypto/sha256.h"

#include <algorithm>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define ROMFORGE_SHA_EXTENSIONS 1
#endif

namespace flashcmd {
namespace {

constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline std::uint32_t Rotr(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

inline std::uint32_t LoadBe32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

inline std::uint32_t SmallSigma0(std::uint32_t x) {
  return Rotr(x, 7) ^ Rotr(x, 18) ^ (x >> 3);
}
inline std::uint32_t SmallSigma1(std::uint32_t x) {
  return Rotr(x, 17) ^ Rotr(x, 19) ^ (x >> 10);
}

// One round with the working variables passed in rotated order, so that eight calls in a row
// need no shuffling of a..h.
inline void Round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d,
                  std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t& h,
                  std::uint32_t kw) {
  const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kw;
  const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
  d += t1;
  h = t1 + t2;
}

void CompressOne(std::uint32_t state[8], const std::uint8_t* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    w[i] = SmallSigma1(w[i - 2]) + w[i - 7] + SmallSigma0(w[i - 15]) + w[i - 16];
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; i += 8) {
    Round(a, b, c, d, e, f, g, h, kRoundConstants[i] + w[i]);
    Round(h, a, b, c, d, e, f, g, kRoundConstants[i + 1] + w[i + 1]);
    Round(g, h, a, b, c, d, e, f, kRoundConstants[i + 2] + w[i + 2]);
    Round(f, g, h, a, b, c, d, e, kRoundConstants[i + 3] + w[i + 3]);
    Round(e, f, g, h, a, b, c, d, kRoundConstants[i + 4] + w[i + 4]);
    Round(d, e, f, g, h, a, b, c, kRoundConstants[i + 5] + w[i + 5]);
    Round(c, d, e, f, g, h, a, b, kRoundConstants[i + 6] + w[i + 6]);
    Round(b, c, d, e, f, g, h, a, kRoundConstants[i + 7] + w[i + 7]);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

void CompressPortable(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  for (; count != 0; --count, blocks += kSha256BlockSize) CompressOne(state, blocks);
}

#ifdef ROMFORGE_SHA_EXTENSIONS

// The processor's SHA-256 instructions: SHA for the rounds and the message schedule, SSSE3 for
// the byte order, SSE4.1 for the state's lane order.
bool ProcessorHasShaExtensions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

// The state lives in two registers as {A, B, E, F} and {C, D, G, H}, the order the round
// instruction takes; each instruction runs two rounds, and the schedule instructions build the
// next four message words from the last sixteen.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressShaExtensions(std::uint32_t state[8],
                                                                       const std::uint8_t* blocks,
                                                                       std::size_t count) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i efgh =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; count != 0; --count, blocks += kSha256BlockSize) {
    const __m128i abefSaved = abef, cdghSaved = cdgh;
    // w[g & 3] holds message words 4g..4g+3 while group g of four rounds runs.
    __m128i w[4];
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
      if (g < 4)
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)),
                                byteSwap);
      __m128i kw = _mm_add_epi32(
          w[g & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * g)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, kw);
      if (g >= 3 && g < 15) {
        __m128i& next = w[(g + 1) & 3];
        next = _mm_add_epi32(next, _mm_alignr_epi8(w[g & 3], w[(g - 1) & 3], 4));
        next = _mm_sha256msg2_epu32(next, w[g & 3]);
      }
      kw = _mm_shuffle_epi32(kw, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, kw);
      if (g >= 1 && g < 13) w[(g - 1) & 3] = _mm_sha256msg1_epu32(w[(g - 1) & 3], w[g & 3]);
    }
    abef = _mm_add_epi32(abef, abefSaved);
    cdgh = _mm_add_epi32(cdgh, cdghSaved);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#endif

using CompressFunction = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t);

CompressFunction CompressFor(Sha256Engine engine) {
#ifdef ROMFORGE_SHA_EXTENSIONS
  if (engine == Sha256Engine::kShaExtensions)
    return ProcessorHasShaExtensions() ? CompressShaExtensions : nullptr;
#endif
  return engine == Sha256Engine::kPortable ? CompressPortable : nullptr;
}

// Chosen once, on first use, from what the processor offers.
struct ActiveCompress {
  Sha256Engine engine;
  CompressFunction compress;
};

ActiveCompress& Active() {
  static ActiveCompress active = [] {
    if (CompressFunction f = CompressFor(Sha256Engine::kShaExtensions))
      return ActiveCompress{Sha256Engine::kShaExtensions, f};
    return ActiveCompress{Sha256Engine::kPortable, CompressPortable};
  }();
  return active;
}

void Compress(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  Active().compress(state, blocks, count);
}

}  // namespace

bool Sha256EngineAvailable(Sha256Engine engine) {
  return CompressFor(engine) != nullptr;
}

Sha256Engine Sha256ActiveEngine() {
  return Active().engine;
}

bool Sha256UseEngine(Sha256Engine engine) {
  CompressFunction f = CompressFor(engine);
  if (!f) return false;
  Active() = {engine, f};
  return true;
}

CryptoResult Sha256Init(Sha256Context* context) {
  if (context == nullptr) return kCryptoMissingPointer;
  std::memcpy(context->state, kInitialState, sizeof kInitialState);
  std::memset(context->buffer, 0, sizeof context->buffer);
  context->buffered = 0;
  context->count = 0;
  return kCryptoOk;
}

CryptoResult Sha256Update(Sha256Context* context, const std::uint8_t* data, std::size_t length) {
  if (context == nullptr || data == nullptr) return kCryptoMissingPointer;
  context->count += length;
  if (context->buffered != 0) {
    const std::size_t take = std::min<std::size_t>(kSha256BlockSize - context->buffered, length);
    std::memcpy(context->buffer + context->buffered, data, take);
    context->buffered += static_cast<std::uint32_t>(take);
    data += take;
    length -= take;
    if (context->buffered < kSha256BlockSize) return kCryptoOk;
    Compress(context->state, context->buffer, 1);
    context->buffered = 0;
  }
  // Whole blocks straight from the caller's data, no copy.
  const std::size_t blocks = length / kSha256BlockSize;
  if (blocks != 0) {
    Compress(context->state, data, blocks);
    data += blocks * kSha256BlockSize;
    length -= blocks * kSha256BlockSize;
  }
  std::memcpy(context->buffer, data, length);
  context->buffered = static_cast<std::uint32_t>(length);
  return kCryptoOk;
}

CryptoResult Sha256Final(Sha256Context* context, std::uint8_t* output, std::size_t outputSize) {
  if (context == nullptr || output == nullptr) return kCryptoMissingPointer;
  if (outputSize < kSha256DigestSize) return kCryptoTooLarge;
  const std::uint64_t bits = context->count * 8;
  std::uint32_t n = context->buffered;
  context->buffer[n++] = 0x80;
  if (n > kSha256BlockSize - 8) {
    std::memset(context->buffer + n, 0, kSha256BlockSize - n);
    Compress(context->state, context->buffer, 1);
    n = 0;
  }
  std::memset(context->buffer + n, 0, kSha256BlockSize - 8 - n);
  for (int i = 0; i < 8; ++i) {
    context->buffer[kSha256BlockSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  Compress(context->state, context->buffer, 1);
  for (int i = 0; i < 8; ++i) {
    output[4 * i] = static_cast<std::uint8_t>(context->state[i] >> 24);
    output[4 * i + 1] = static_cast<std::uint8_t>(context->state[i] >> 16);
    output[4 * i + 2] = static_cast<std::uint8_t>(context->state[i] >> 8);
    output[4 * i + 3] = static_cast<std::uint8_t>(context->state[i]);
  }
  context->buffered = 0;
  return kCryptoOk;
}

CryptoResult Sha256(const std::uint8_t* data, std::size_t length, std::uint8_t* output,
                    std::size_t outputSize) {
  if (data == nullptr || output == nullptr) return kCryptoMissingPointer;
  if (outputSize < kSha256DigestSize) return kCryptoTooLarge;
  Sha256Context context;
  Sha256Init(&context);
  Sha256Update(&context, data, length);
  return Sha256Final(&context, output, outputSize);
}

}  // namespace flashcmd
