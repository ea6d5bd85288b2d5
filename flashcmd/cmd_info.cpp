// Stand-ins so that the command table links; the real handlers live on their own branch.
#include "flashcmd/command_table.h"

namespace flashcmd {

int CmdInfo(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdAdvancedInfo(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdErase(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdBiosFileInfo(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdRsa(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}

}  // namespace flashcmd
