// Untrusted image files through everything that parses them: the chain walk, the text and ID
// extractors, and the information dump.
#include <cstddef>
#include <cstdint>

#include "fuzz/quiet.h"
#include "image/chain.h"
#include "image/dump.h"
#include "image/info.h"

namespace {

class DiscardingSink : public TextSink {
 public:
  void Append(const char* text) override {
    while (*text != '\0') ++text;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::QuietByDefault(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ImageChain chain;
  BuildImageChain(chain, data, size);
  RomImageLength(data, size);

  ImageParseState state;
  ReadImageInfo(state, data, size);
  char raw[64];
  ExtractBiosPartNumber(data, size, raw, sizeof raw - 1, true);

  DiscardingSink sink;
  DumpImageInfo(data, size, sink);
  return 0;
}
