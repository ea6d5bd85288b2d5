#pragma once
// The image a command works on: the data that a stored package line carries, or a file read
// into the context's image buffer (at most kImageBufferBytes).
#include "commands/context.h"

namespace flashcmd {

struct InputRules {
  bool embedded = true;         // a package line's data stands in for the file
  bool refuseEmpty = true;      // nothing read gives 9
  bool refuseOversize = false;  // more than the buffer holds gives 9 instead of a cut image
  const char* notFound = "File %s not found.\n";  // takes the file name
};

// Fills ctx.imageBuffer and ctx.imageLength; 0, or 9 after printing why.
int LoadInputImage(CommandContext& ctx, const char* fileName, const InputRules& rules);

}  // namespace flashcmd
