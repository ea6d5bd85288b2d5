// Stand-ins so that the command table links; the real handlers live on their own branch.
#include "flashcmd/command_table.h"

namespace flashcmd {

int CmdIsr(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdProductionSn(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}
int CmdCheckProductionSn(CommandContext&, int, char**, const CommandTableRow*) {
  return 26;
}

}  // namespace flashcmd
