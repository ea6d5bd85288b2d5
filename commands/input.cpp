#include "commands/input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "adapter/flash_cmd.h"
#include "commands/table.h"
#include "platform/files.h"

namespace flashcmd {
namespace {

constexpr const char* kTooLarge = "File %s is larger than 0x100000 bytes.\n";

}  // namespace

int LoadInputImage(CommandContext& ctx, const char* fileName, const InputRules& rules) {
  std::uint8_t* buffer = ctx.imageBuffer.get();
  ctx.imageLength = 0;
  if (rules.embedded && ctx.embeddedData && ctx.embeddedLength != 0) {
    if (rules.refuseOversize && ctx.embeddedLength > kImageBufferBytes) {
      LogPrintf(ctx, ctx.log, kTooLarge, fileName);
      return kResultNoInput;
    }
    ctx.imageLength = std::min<std::uint64_t>(ctx.embeddedLength, kImageBufferBytes);
    std::memcpy(buffer, ctx.embeddedData, std::size_t(ctx.imageLength));
    return kResultOk;
  }
  // A device or a pipe is no image file: it could go on for ever or never give a byte.
  std::FILE* f = platform::OpenRegularFile(fileName);
  if (!f) {
    LogPrintf(ctx, ctx.log, rules.notFound, fileName);
    return kResultNoInput;
  }
  const std::size_t got = std::fread(buffer, 1, kImageBufferBytes, f);
  // One byte more tells a file that only just fits from one that would be cut.
  const bool longer = got == kImageBufferBytes && std::fgetc(f) != EOF;
  // A read that broke off is no image: comparing its first part would prove nothing.
  const bool broken = std::ferror(f) != 0;
  std::fclose(f);
  if (broken) {
    LogPrintf(ctx, ctx.log, rules.notFound, fileName);
    return kResultNoInput;
  }
  if (longer && rules.refuseOversize) {
    LogPrintf(ctx, ctx.log, kTooLarge, fileName);
    return kResultNoInput;
  }
  ctx.imageLength = got;
  if (got == 0 && rules.refuseEmpty) {
    // No text of its own for an empty file: the nearest one says there is no image to use.
    LogPrintf(ctx, ctx.log, rules.notFound, fileName);
    return kResultNoInput;
  }
  return kResultOk;
}

}  // namespace flashcmd
