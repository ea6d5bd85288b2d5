#pragma once
// What the program, modify and serial-number commands share beyond their table entries.
#include "adapter/flash_cmd.h"
#include "commands/context.h"
#include "flash/flash_context.h"

namespace flashcmd {

// The line that tells why a write failed, by the flash context's error code (with its error
// address where it has one). The program and serial-number commands name the erase sector and
// fall back to "\nWrite fail\n"; the modify commands have no sector line and fall back to
// "Write fail\n".
void PrintWriteFailure(CommandContext& ctx, const flash::CFlash& flash, bool programCommand);

// After a failed sequence: with retries left, one is used up (and announced unless quiet) and
// the next step is the erase; false when none is left or the image is larger than the ROM.
bool RetryFromErase(CommandContext& ctx, CFlashCmd& cmd);

}  // namespace flashcmd
