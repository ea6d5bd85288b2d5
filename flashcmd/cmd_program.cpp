// Stand-ins so that the command table links; the real handlers live on their own branch.
#include "flashcmd/command_table.h"

namespace flashcmd {

int CmdProgram(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdProgramAll(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}

}  // namespace flashcmd
