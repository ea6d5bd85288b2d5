#pragma once
// Fixed-size multi-precision integers for the RSA public-key step. Every number is a plain
// 160-limb record; nothing allocates. Limbs hold 28 bits so that a whole column of limb products
// (at most 160 of them) plus the carry fits a 64-bit accumulator.
#include <cstddef>
#include <cstdint>

#include "crypto/rsa_codes.h"

namespace flashcmd {

inline constexpr std::uint32_t kBigMaxLimbs = 160;
inline constexpr std::uint32_t kBigLimbBits = 28;
inline constexpr std::uint32_t kBigLimbMask = (1u << kBigLimbBits) - 1;
// Imports must stay below this many bytes (7 words fill 8 limbs; 140 words would need 160+).
inline constexpr std::size_t kBigMaxImportBytes = 560;

struct BigNum {
  std::uint32_t used = 0;                  // significant limbs, no leading zero limbs; 0 for zero
  std::uint32_t sign = 0;                  // 0 non-negative, 1 negative
  std::uint32_t limbs[kBigMaxLimbs] = {};  // least significant first, each below 2^28
};

// Temporaries of division, Barrett reduction and exponentiation, owned by the caller so that the
// arithmetic never touches the heap.
struct BigWork {
  BigNum mu;  // Barrett constant of the modulus last given to BarrettSetup
  BigNum q1, q2, q3, r1, r2, reduced;
  BigNum product, power, accumulator;
  BigNum divisor, quotient;
  std::uint32_t dividend[kBigMaxLimbs + 2];  // normalised dividend, one limb longer than a record
};

inline constexpr int kBigGreater = 1;
inline constexpr int kBigSmaller = 2;
inline constexpr int kBigEqual = 3;

// Bytes are a little-endian integer read as little-endian 32-bit words; length a multiple of 4.
CryptoResult BigImport(BigNum& destination, const std::uint8_t* bytes, std::size_t length);
// Writes the magnitude as little-endian 32-bit words; bytes beyond the value stay as they were.
CryptoResult BigExport(const BigNum& number, std::uint8_t* destination, std::size_t length);

// Magnitudes only: kBigGreater, kBigSmaller or kBigEqual.
int BigCompare(const BigNum& a, const BigNum& b);
std::uint32_t BigBitLength(const BigNum& a);

// The result may be the same record as an operand in all of these.
CryptoResult BigAdd(BigNum& result, const BigNum& a, const BigNum& b);
CryptoResult BigSubtract(BigNum& result, const BigNum& a, const BigNum& b);
CryptoResult BigAddMagnitude(BigNum& result, const BigNum& a, const BigNum& b);
// |a| - |b|; negative (sign 1) when |a| < |b|.
CryptoResult BigSubtractMagnitude(BigNum& result, const BigNum& a, const BigNum& b);
CryptoResult BigShiftLeftBits(BigNum& result, const BigNum& a, std::uint32_t bits);
CryptoResult BigShiftRightBits(BigNum& result, const BigNum& a, std::uint32_t bits);
CryptoResult BigShiftLeftLimbs(BigNum& result, const BigNum& a, std::uint32_t count);
CryptoResult BigShiftRightLimbs(BigNum& result, const BigNum& a, std::uint32_t count);
CryptoResult BigTruncateBits(BigNum& result, const BigNum& a, std::uint32_t bits);
CryptoResult BigPowerOfTwo(BigNum& result, std::uint32_t bits);

// The result must be a record of its own (kCryptoBadOperand otherwise).
// limbLimit 0 keeps the whole product; otherwise the product mod 2^(28 * limbLimit).
CryptoResult BigMultiply(BigNum& result, const BigNum& a, const BigNum& b, std::uint32_t limbLimit);
// The product with the columns below firstLimb left zero (their carries are dropped).
CryptoResult BigMultiplyHigh(BigNum& result, const BigNum& a, const BigNum& b,
                             std::uint32_t firstLimb);
CryptoResult BigSquare(BigNum& result, const BigNum& a);

// Truncating division: the quotient's sign is the product of the signs, the remainder takes the
// dividend's. Either output may be absent, and may be the same record as an operand.
CryptoResult BigDivide(BigWork& work, BigNum* quotient, const BigNum& a, const BigNum& b,
                       BigNum* remainder);

// mu = floor(2^(56k) / n), k = used limbs of n, kept in work.mu.
CryptoResult BarrettSetup(BigWork& work, const BigNum& modulus);
// x mod n for non-negative x of at most twice as many limbs as n; needs BarrettSetup for n.
CryptoResult BarrettReduce(BigWork& work, BigNum& result, const BigNum& x, const BigNum& modulus);
CryptoResult BigModExp(BigWork& work, BigNum& result, const BigNum& base, const BigNum& exponent,
                       const BigNum& modulus);

}  // namespace flashcmd
