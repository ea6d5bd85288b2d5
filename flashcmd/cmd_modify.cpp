// Stand-ins so that the command table links; the real handlers live on their own branch.
#include "flashcmd/command_table.h"

namespace flashcmd {

int CmdModifyIds(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdModifyBios(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}

}  // namespace flashcmd
