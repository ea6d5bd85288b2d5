// The device console tool as the updater's tool-driver batch uses it: journals its arguments to
// "devcon64.log" in the current folder and installs "successfully" unless "devcon64.ctl" there
// holds a line "fail <text>", which it prints instead (exit code 1).
#include <cstdio>
#include <string>

#include "double_files.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
  doubles::WriteWhole("devcon64.log", line + "\n", "ab");
  std::string control;
  doubles::ReadWhole("devcon64.ctl", control);
  std::string failure = doubles::Setting(control, "fail");
  if (!failure.empty()) {
    std::printf("%s\n", failure.c_str());
    return 1;
  }
  std::printf("Updating drivers for *VEXATOOLSDEV from vexatools.inf.\n");
  std::printf("Drivers updated successfully.\n");
  return 0;
}
