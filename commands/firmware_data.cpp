#include "commands/firmware_data.h"

namespace flashcmd {

std::uint64_t ParseFirmwareDataFile(CommandContext& ctx, std::FILE*) {
  LogPrintf(ctx, ctx.log, "Unable To Parse The Image File.\n");
  return 0;
}

}  // namespace flashcmd
