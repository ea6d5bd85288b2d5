// Stand-ins so that the command table links; the real handlers live on their own branch.
#include "flashcmd/command_table.h"

namespace flashcmd {

int CmdReadStatus(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdWriteStatus(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdLockHdcp(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdLockRom(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdUnlockRom(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdCheckLock(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdEnableQuad(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}

}  // namespace flashcmd
