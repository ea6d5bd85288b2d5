// The "-mb" input file from arbitrary text: whatever the entries, the request's texts stay
// terminated inside their fields and nothing is read or written outside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapter/flash_cmd.h"
#include "commands/modify.h"
#include "flash/token_reader.h"
#include "fuzz/quiet.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::QuietByDefault(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static flashcmd::CFlashCmd cmd;
  flashcmd::CommandContext ctx;
  ctx.cmd = &cmd;
  flash::StringTextStream stream(std::string(reinterpret_cast<const char*>(data), size));
  const int result = flashcmd::ParseModifyFile(ctx, stream);
  if (result != 0 && result != 1) std::abort();
  if (std::memchr(cmd.newPartNumber, 0, sizeof cmd.newPartNumber) == nullptr) std::abort();
  if (std::memchr(cmd.newBootMessage, 0, sizeof cmd.newBootMessage) == nullptr) std::abort();
  if (cmd.modifyPartNumber > 1 || cmd.modifyBootMessage > 1) std::abort();
  return 0;
}
