#include "gui/flash_command_set.h"

#include "adapter/flash_cmd.h"
#include "commands/package.h"
#include "commands/table.h"

namespace gui {

bool FlashCommandSet::LoadPackage(flashcmd::CommandContext& ctx) {
  flashcmd::LoadPackage(ctx);
  return ctx.packaged != 0 && ctx.packageValid != 0;
}

int FlashCommandSet::Run(flashcmd::CommandContext& ctx, int argc, char** argv) {
  flashcmd::CFlashCmd cmd;
  flashcmd::CFlashCmd::Init(cmd);
  const int result = flashcmd::RunCommandLine(ctx, argc, argv, cmd);
  flashcmd::CFlashCmd::Destroy(cmd);
  // The flash object ends with this run; the context outlives it until the text is shown.
  ctx.cmd = nullptr;
  return result;
}

}  // namespace gui
