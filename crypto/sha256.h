#pragma once
// SHA-256 (FIPS 180-4). No allocation; a context is a plain value the caller owns.
#include <cstddef>
#include <cstdint>

#include "crypto/rsa_codes.h"

namespace flashcmd {

inline constexpr std::size_t kSha256DigestSize = 32;
inline constexpr std::size_t kSha256BlockSize = 64;

struct Sha256Context {
  std::uint32_t state[8];
  std::uint8_t buffer[kSha256BlockSize];
  std::uint32_t buffered;  // bytes waiting in buffer
  std::uint64_t count;     // bytes hashed so far
};

// The block compression the hash runs on. The processor's SHA instructions are used when CPUID
// reports them (checked once, at the first hash); the portable code everywhere else.
enum class Sha256Engine { kPortable, kShaExtensions };
Sha256Engine Sha256ActiveEngine();
bool Sha256EngineAvailable(Sha256Engine engine);
// Switches the process to `engine` (tests run both on the same vectors); false, and nothing
// changes, when this processor or build lacks it.
bool Sha256UseEngine(Sha256Engine engine);

CryptoResult Sha256Init(Sha256Context* context);
// Missing data is refused even for a zero length: callers never hash "nothing" by accident.
CryptoResult Sha256Update(Sha256Context* context, const std::uint8_t* data, std::size_t length);
// Writes the 32-byte digest; the context must be initialised again before reuse.
CryptoResult Sha256Final(Sha256Context* context, std::uint8_t* output, std::size_t outputSize);

CryptoResult Sha256(const std::uint8_t* data, std::size_t length, std::uint8_t* output,
                    std::size_t outputSize);

}  // namespace flashcmd
