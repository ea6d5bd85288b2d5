// Untrusted image bytes into the signature check: every offset, size and count it reads comes
// from the input. Its lines (on standard error) are dropped unless -close_fd_mask is given.
#include <cstddef>
#include <cstdint>

#include "fuzz/quiet.h"
#include "image/signature.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::QuietByDefault(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  flashcmd::VerifyImageSignature(data, size);
  return 0;
}
