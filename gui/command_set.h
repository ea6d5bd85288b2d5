#pragma once
// What the dialog program needs of the command-line flasher: the package probe and one run of
// the command set.
#include "commands/context.h"

namespace gui {

class CommandSet {
 public:
  virtual ~CommandSet() = default;
  // Reads the command package appended to ctx.programPath into ctx; true when it is valid.
  virtual bool LoadPackage(flashcmd::CommandContext& ctx) = 0;
  // One run of the command set (RunCommandLine with a flash object of this run); its exit code.
  virtual int Run(flashcmd::CommandContext& ctx, int argc, char** argv) = 0;
};

}  // namespace gui
