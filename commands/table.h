#pragma once
// The command table, its dispatcher and the handlers of the command-line flasher. A handler
// gets the words after the command word and returns an engine result (adapter/flash_cmd.h);
// 1 means wrong parameters, and the dispatcher prints the row's usage line.
#include <cstdint>
#include <cstdio>

#include "commands/context.h"

namespace flashcmd {

struct CommandTableRow;
using CommandHandler = int (*)(CommandContext& ctx, int count, char** params,
                               const CommandTableRow* table);

struct CommandTableRow {
  const char* name;
  const char* usage;
  CommandHandler handler;
  const char* errorId;  // nullptr: the row writes no error ID
  // The parameter words the handler reads when it passes over any further ones (which are
  // then told on standard error as ignored); -1 when it refuses further words itself.
  int paramsRead = -1;
};

constexpr int kCommandCount = 29;
extern const CommandTableRow kCommandTable[kCommandCount];

// Result codes of the command layer besides the engine's.
constexpr int kResultUsage = 1;
constexpr int kResultNoInput = 9;

int RunCommandLine(CommandContext& ctx, int argc, char** argv, CFlashCmd& cmd);
// Prints the message of codes 2, 3, 4, 10 and 35; returns MapExitCode(code).
int ReportResult(CommandContext& ctx, std::FILE* log, int code);
int MapExitCode(int code);
// One to three decimal digits, at most 255; the byte is 0 when it fails.
bool ParseAdapterNumber(const char* text, std::uint8_t* number);

// Handlers, by the files that hold them.
// Adapter and image information.
int CmdInfo(CommandContext&, int, char**, const CommandTableRow*);
int CmdAdvancedInfo(CommandContext&, int, char**, const CommandTableRow*);
int CmdErase(CommandContext&, int, char**, const CommandTableRow*);
int CmdBiosFileInfo(CommandContext&, int, char**, const CommandTableRow*);
int CmdRsa(CommandContext&, int, char**, const CommandTableRow*);
// Checksum, save, verify, test, part number.
int CmdFileChecksum(CommandContext&, int, char**, const CommandTableRow*);
int CmdBiosChecksum(CommandContext&, int, char**, const CommandTableRow*);
int CmdRomChecksum(CommandContext&, int, char**, const CommandTableRow*);
int CmdSave(CommandContext&, int, char**, const CommandTableRow*);
int CmdVerify(CommandContext&, int, char**, const CommandTableRow*);
int CmdTest(CommandContext&, int, char**, const CommandTableRow*);
int CmdCheckPartNumber(CommandContext&, int, char**, const CommandTableRow*);
// Program.
int CmdProgram(CommandContext&, int, char**, const CommandTableRow*);
int CmdProgramAll(CommandContext&, int, char**, const CommandTableRow*);
// Modify.
int CmdModifyIds(CommandContext&, int, char**, const CommandTableRow*);
int CmdModifyBios(CommandContext&, int, char**, const CommandTableRow*);
// Status register and lock.
int CmdReadStatus(CommandContext&, int, char**, const CommandTableRow*);
int CmdWriteStatus(CommandContext&, int, char**, const CommandTableRow*);
int CmdLockHdcp(CommandContext&, int, char**, const CommandTableRow*);
int CmdLockRom(CommandContext&, int, char**, const CommandTableRow*);
int CmdUnlockRom(CommandContext&, int, char**, const CommandTableRow*);
int CmdCheckLock(CommandContext&, int, char**, const CommandTableRow*);
int CmdEnableQuad(CommandContext&, int, char**, const CommandTableRow*);
// Serial numbers.
int CmdIsr(CommandContext&, int, char**, const CommandTableRow*);
int CmdProductionSn(CommandContext&, int, char**, const CommandTableRow*);
int CmdCheckProductionSn(CommandContext&, int, char**, const CommandTableRow*);
// Package and help.
int CmdPackage(CommandContext&, int, char**, const CommandTableRow*);
int CmdHelp(CommandContext&, int, char**, const CommandTableRow*);

}  // namespace flashcmd
