#pragma once
// Runs one command handler in-process as the dispatcher would: a command context with its
// image buffer over a board PC's adapter-operations object, the parameter words as given.
#include <memory>
#include <string>
#include <vector>

#include "flashcmd/command_table.h"
#include "flashcmd/flash_cmd.h"

namespace cmdtest {

struct HandlerCall {
  explicit HandlerCall(flashcmd::CFlashCmd& cmd) {
    ctx.cmd = &cmd;
    ctx.imageBuffer = std::make_unique<std::uint8_t[]>(flashcmd::kImageBufferBytes);
  }
  // The handler's result; `Text()` then holds what it printed (and only that).
  int operator()(flashcmd::CommandHandler handler, std::vector<std::string> params) {
    ctx.messageLength = 0;
    ctx.messageText[0] = '\0';
    std::vector<char*> words;
    for (std::string& p : params) words.push_back(p.data());
    words.push_back(nullptr);
    return handler(ctx, int(params.size()), words.data(), nullptr);
  }
  std::string Text() const { return ctx.messageText; }

  flashcmd::CommandContext ctx;
};

}  // namespace cmdtest
