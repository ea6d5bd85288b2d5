#include "crypto/rsa.h"

#include <algorithm>
#include <cstring>

#include "crypto/bignum.h"
#include "crypto/sha256.h"

namespace flashcmd {
namespace {

constexpr std::size_t kHashBytes = kSha256DigestSize;
constexpr std::size_t kDbBytes = kRsaModulusBytes - kHashBytes - 1;  // 223

// The signature, big-endian, against the little-endian modulus: s < n is required before the
// exponentiation; s and s + n would otherwise give the same message.
bool BelowModulus(const std::uint8_t* signatureBe, const std::uint8_t* modulusLe) {
  for (std::size_t i = 0; i < kRsaModulusBytes; ++i) {
    const std::uint8_t s = signatureBe[i];
    const std::uint8_t n = modulusLe[kRsaModulusBytes - 1 - i];
    if (s != n) return s < n;
  }
  return false;
}

}  // namespace

CryptoResult Mgf1Sha256(std::size_t hashLength, const std::uint8_t* seed, std::size_t seedLength,
                        std::uint8_t* output, std::size_t outputLength) {
  if (seedLength > kHashBytes) return kCryptoBadLength;
  if (hashLength != kHashBytes) return kCryptoBadHashLength;
  if (seed == nullptr || output == nullptr) return kCryptoMissingPointer;
  std::uint8_t block[kHashBytes + 4];
  std::memcpy(block, seed, seedLength);
  std::uint8_t digest[kHashBytes];
  std::size_t written = 0;
  for (std::uint32_t counter = 0; written < outputLength; ++counter) {
    block[seedLength] = static_cast<std::uint8_t>(counter >> 24);
    block[seedLength + 1] = static_cast<std::uint8_t>(counter >> 16);
    block[seedLength + 2] = static_cast<std::uint8_t>(counter >> 8);
    block[seedLength + 3] = static_cast<std::uint8_t>(counter);
    const CryptoResult rc = Sha256(block, seedLength + 4, digest, sizeof digest);
    if (rc != kCryptoOk) return rc;
    const std::size_t take = std::min(kHashBytes, outputLength - written);
    std::memcpy(output + written, digest, take);
    written += take;
  }
  return kCryptoOk;
}

CryptoResult RsaPublicOp(const std::uint8_t* exponent, std::size_t exponentLength,
                         const std::uint8_t* modulus, std::size_t modulusLength,
                         const std::uint8_t* signature, std::uint8_t* output) {
  if (exponent == nullptr || modulus == nullptr || signature == nullptr || output == nullptr) {
    return kCryptoMissingPointer;
  }
  BigWork work;
  BigNum e, n, s, m;
  CryptoResult rc;
  if ((rc = BigImport(e, exponent, exponentLength)) != kCryptoOk) return rc;
  if ((rc = BigImport(n, modulus, modulusLength)) != kCryptoOk) return rc;
  if ((rc = BigImport(s, signature, modulusLength)) != kCryptoOk) return rc;
  if ((rc = BigModExp(work, m, s, e, n)) != kCryptoOk) return rc;
  std::memset(output, 0, modulusLength);
  return BigExport(m, output, modulusLength);
}

CryptoResult RsaPssVerify(const std::uint8_t* messageHash, std::size_t hashLength,
                          const std::uint8_t* modulus, std::size_t modulusLength,
                          const std::uint8_t* exponent, std::size_t exponentLength,
                          const std::uint8_t* signature) {
  if (messageHash == nullptr || modulus == nullptr || exponent == nullptr || signature == nullptr) {
    return kCryptoMissingPointer;
  }
  if (modulusLength != kRsaModulusBytes) return kCryptoBadLength;
  if (hashLength != kHashBytes) return kCryptoBadHashLength;
  if (!BelowModulus(signature, modulus)) return kCryptoBadSignature;

  std::uint8_t sLe[kRsaModulusBytes];
  std::reverse_copy(signature, signature + kRsaModulusBytes, sLe);
  std::uint8_t mLe[kRsaModulusBytes];
  const CryptoResult rc = RsaPublicOp(exponent, exponentLength, modulus, modulusLength, sLe, mLe);
  if (rc != kCryptoOk) return rc;
  std::uint8_t em[kRsaModulusBytes];
  std::reverse_copy(mLe, mLe + kRsaModulusBytes, em);

  // The encoded message has 2047 bits: its top bit must be clear.
  if ((em[0] & 0x80) != 0 || em[kRsaModulusBytes - 1] != 0xBC) return kCryptoBadSignature;
  const std::uint8_t* h = em + kDbBytes;
  std::uint8_t db[kDbBytes];
  if (Mgf1Sha256(kHashBytes, h, kHashBytes, db, kDbBytes) != kCryptoOk) return kCryptoBadSignature;
  for (std::size_t i = 0; i < kDbBytes; ++i) db[i] ^= em[i];
  db[0] &= 0x7F;

  std::size_t one = 0;
  while (one < kDbBytes - 1 && db[one] == 0) ++one;
  if (db[one] != 0x01) return kCryptoBadSignature;
  const std::size_t saltLength = kDbBytes - 1 - one;
  if (saltLength > kRsaPssMaxSalt) return kCryptoBadSignature;

  std::uint8_t mPrime[8 + kHashBytes + kRsaPssMaxSalt] = {};
  std::memcpy(mPrime + 8, messageHash, kHashBytes);
  std::memcpy(mPrime + 8 + kHashBytes, db + one + 1, saltLength);
  std::uint8_t hPrime[kHashBytes];
  const CryptoResult hashRc = Sha256(mPrime, 8 + kHashBytes + saltLength, hPrime, sizeof hPrime);
  if (hashRc != kCryptoOk) return hashRc;
  return std::memcmp(hPrime, h, kHashBytes) == 0 ? kCryptoOk : kCryptoBadSignature;
}

}  // namespace flashcmd
