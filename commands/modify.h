#pragma once
// The input file of "-mb": one entry per line, "ssid", "svid" (hexadecimal) and "biospn",
// "bootmsg" (text, one word or in double quotes), each followed by '=' and its value.
#include <cstdio>

#include "commands/context.h"
#include "flash/token_reader.h"

namespace flashcmd {

// Fills the modify request of ctx.cmd (which must be set) from the file; prints a line for each
// invalid entry. 0 when every entry was valid, else 1.
int ParseModifyFile(CommandContext& ctx, flash::TextStream& stream);
int ParseModifyFile(CommandContext& ctx, std::FILE* file);

}  // namespace flashcmd
