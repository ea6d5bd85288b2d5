#pragma once
// The RSA-2048 / SHA-256 signature check of VBIOS images of the newer device families.
// The public key comes from a table of the image itself, so a pass shows that the image is
// intact and consistent with the key it carries, not who built it.
#include <cstdint>

#include "image/dump.h"

namespace flashcmd {

// Engine results stored in the command object's state.
inline constexpr int kSignaturePassed = 33;
inline constexpr int kSignatureFailed = 34;

enum class SignatureVerdict {
  kOlderAsic,    // device ID outside the signed families: nothing to check
  kNoDirectory,  // no data-table directory: nothing to check
  kPass,
  kFail,
};

// True when images for this device ID carry a signature.
bool DeviceIdRequiresSignature(std::uint16_t deviceId);

// The legacy image size in bytes when its three sources agree (size byte, PCI data structure,
// directory entry 4), else 0. Warnings go to the standard error stream.
std::uint64_t CheckLegacyBiosSize(const std::uint8_t* image, std::uint64_t length);

// The whole check without output. With consultDeviceRanges false every image is checked (the
// program engine's form); it still reports kNoDirectory for images without a directory. An
// option ROM cut before its device ID or its ROM header's directory pointer fails.
SignatureVerdict EvaluateImageSignature(const std::uint8_t* image, std::uint64_t length,
                                        bool consultDeviceRanges = true);

// Prints the verdict line to standard output and returns kSignaturePassed or kSignatureFailed.
int VerifyImageSignature(const std::uint8_t* image, std::uint64_t length);
// The same with the verdict line going to `out` (the command layer's log and message text).
int VerifyImageSignature(const std::uint8_t* image, std::uint64_t length, TextSink& out);

// The same, also storing the result in the object's state.
template <class Object>
int VerifyImageSignature(Object* object, const std::uint8_t* image, std::uint64_t length) {
  const int result = VerifyImageSignature(image, length);
  object->state = result;
  return result;
}

}  // namespace flashcmd
