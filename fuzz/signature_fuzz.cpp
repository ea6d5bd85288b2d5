// Untrusted image bytes into the signature check: every offset, size and count it reads comes
// from the input. The verdict lines go to stdout; run with -close_fd_mask=3 to keep them quiet.
#include <cstddef>
#include <cstdint>

#include "flashcmd/image_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  flashcmd::VerifyImageSignature(data, size);
  return 0;
}
