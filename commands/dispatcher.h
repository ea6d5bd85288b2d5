#pragma once
// The dispatcher over any command table (RunCommandLine runs it over kCommandTable); the
// handlers get `table` as their table argument.
#include "commands/table.h"

namespace flashcmd {

int RunCommandTable(CommandContext& ctx, int argc, char** argv, CFlashCmd& cmd,
                    const CommandTableRow* table, int rows);

}  // namespace flashcmd
