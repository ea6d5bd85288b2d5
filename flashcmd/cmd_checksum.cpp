// Stand-ins so that the command table links; the real handlers live on their own branch.
#include "flashcmd/command_table.h"

namespace flashcmd {

int CmdFileChecksum(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdBiosChecksum(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdRomChecksum(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdSave(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdVerify(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdTest(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdCheckPartNumber(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}

}  // namespace flashcmd
