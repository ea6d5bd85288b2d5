#pragma once
// The dialog program's command set: the command-line flasher's package probe and its command
// table, run over a flash object of its own for each run.
#include "gui/command_set.h"

namespace gui {

class FlashCommandSet final : public CommandSet {
 public:
  bool LoadPackage(flashcmd::CommandContext& ctx) override;
  int Run(flashcmd::CommandContext& ctx, int argc, char** argv) override;
};

}  // namespace gui
