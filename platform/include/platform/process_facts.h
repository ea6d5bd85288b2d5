#pragma once
// Facts about the running process that console programs need: whether its standard streams are
// a terminal (a console on Windows) and the path of its own program file.
#include <string>

namespace platform {

bool StdinIsConsole();
bool StdoutIsConsole();
// The module's own file (never the command line's word 0, which may name anything); empty
// when the system does not tell.
std::string ProgramFilePath();

}  // namespace platform
