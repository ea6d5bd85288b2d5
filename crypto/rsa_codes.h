#pragma once
// Result codes shared by the signature arithmetic: SHA-256, MGF1, the RSA step and the big
// numbers. 0 is success; every failure is a 16-bit code of the form 0x80xx.
#include <cstdint>

namespace flashcmd {

using CryptoResult = std::uint32_t;

inline constexpr CryptoResult kCryptoOk = 0;
// The signature does not verify (also: the signature value is not below the modulus).
inline constexpr CryptoResult kCryptoBadSignature = 0x8001;
// A digest area shorter than 32 bytes, or a big number that would need more than 160 limbs.
inline constexpr CryptoResult kCryptoTooLarge = 0x8002;
// The output of a multiplication or squaring is one of its inputs, or the divisor is zero.
inline constexpr CryptoResult kCryptoBadOperand = 0x8003;
inline constexpr CryptoResult kCryptoMissingPointer = 0x8005;
inline constexpr CryptoResult kCryptoBadHashLength = 0x8006;
inline constexpr CryptoResult kCryptoProductTooLarge = 0x800D;
inline constexpr CryptoResult kCryptoReductionDiverged = 0x800E;
inline constexpr CryptoResult kCryptoReductionInputTooLarge = 0x8017;
inline constexpr CryptoResult kCryptoBadLength = 0x8019;
inline constexpr CryptoResult kCryptoExportTooShort = 0x8B02;

}  // namespace flashcmd
