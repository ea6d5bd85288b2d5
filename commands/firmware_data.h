#pragma once
// The reader of firmware data files for the SiI1930 path of the program command.
#include <cstdint>
#include <cstdio>

#include "commands/context.h"

namespace flashcmd {

// The total firmware size the file describes; 0 when it cannot be parsed. No firmware data
// format is known to this program, so every file fails: the line "Unable To Parse The Image
// File." is printed and the stream is left unread.
std::uint64_t ParseFirmwareDataFile(CommandContext& ctx, std::FILE* stream);

}  // namespace flashcmd
