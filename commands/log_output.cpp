#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "commands/context.h"

namespace flashcmd {

void LogPrintf(CommandContext& ctx, std::FILE* log, const char* format, ...) {
  char line[kLogLineBytes];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return;
  if (log) {
    std::fputs(line, log);
    std::fflush(log);
  }
  std::fputs(line, stdout);
  std::fflush(stdout);
  // The message text keeps what fits and stays terminated.
  std::size_t room = sizeof ctx.messageText - 1 - ctx.messageLength;
  std::size_t take = std::min(std::strlen(line), room);
  std::memcpy(ctx.messageText + ctx.messageLength, line, take);
  ctx.messageLength += take;
  ctx.messageText[ctx.messageLength] = '\0';
}

const char* GetMessageText(const CommandContext& ctx) {
  return ctx.messageText;
}

void LogSink::Append(const char* text) {
  LogPrintf(ctx_, ctx_.log, "%s", text);
}

void PrintCannotWrite(const char* file) {
  std::fprintf(stderr, "%s: cannot write %s\n", kProgramName, file);
  std::fflush(stderr);
}

void WriteErrorId(CommandContext& ctx, const char* id) {
  if (ctx.errorIdEnabled) {
    constexpr const char* kFile = "errorid.tmp";
    std::FILE* f = std::fopen(kFile, "wb");
    bool written = f != nullptr;
    if (f) {
      if (id)
        written = std::fprintf(f, "%s\n", id) > 0;
      else
        written = std::fputs("PASS", f) >= 0;
      if (std::fclose(f) != 0) written = false;
    }
    // A batch that reads the file would otherwise go by what an earlier run left there.
    if (!written) PrintCannotWrite(kFile);
  }
  if (id) LogPrintf(ctx, ctx.log, "\n   ERROR: %s\n", id);
}

void FreeCommandContext(CommandContext* ctx) {
  if (!ctx) return;
  if (ctx->log) {
    std::fclose(ctx->log);
    ctx->log = nullptr;
  }
  ctx->packageImage.reset();
  ctx->packageImageLength = 0;
  ctx->embeddedData = nullptr;
  ctx->embeddedLength = 0;
  ctx->tokenReader.reset();
  ctx->imageBuffer.reset();
  ctx->imageLength = 0;
}

}  // namespace flashcmd
