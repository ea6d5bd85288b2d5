#pragma once
// MGF1 with SHA-256, the RSA public operation and RSASSA-PSS verification for a 2048-bit
// modulus and a 32-byte hash. Pure functions; no state survives a call and nothing allocates.
#include <cstddef>
#include <cstdint>

#include "crypto/rsa_codes.h"

namespace flashcmd {

inline constexpr std::size_t kRsaModulusBytes = 256;
// M' = 8 zero bytes, the hash and the salt is built in a 96-byte area: salts up to 56 bytes.
inline constexpr std::size_t kRsaPssMaxSalt = 56;

CryptoResult Mgf1Sha256(std::size_t hashLength, const std::uint8_t* seed, std::size_t seedLength,
                        std::uint8_t* output, std::size_t outputLength);

// s^e mod n. Exponent, modulus and signature are little-endian byte strings (the signature as
// long as the modulus); output receives modulusLength bytes, little-endian.
CryptoResult RsaPublicOp(const std::uint8_t* exponent, std::size_t exponentLength,
                         const std::uint8_t* modulus, std::size_t modulusLength,
                         const std::uint8_t* signature, std::uint8_t* output);

// Modulus and exponent little-endian; signature a 256-byte big-endian octet string. 0 when the
// signature matches the hash under this key. It says nothing about who holds the private key.
CryptoResult RsaPssVerify(const std::uint8_t* messageHash, std::size_t hashLength,
                          const std::uint8_t* modulus, std::size_t modulusLength,
                          const std::uint8_t* exponent, std::size_t exponentLength,
                          const std::uint8_t* signature);

}  // namespace flashcmd
