// The device console tool as the updater's tool-driver batch uses it: journals its arguments to
// "devcon64.log" in the current folder and installs "successfully" unless "devcon64.ctl" there
// holds a line "fail <text>", which it prints instead (exit code 1). A line "linger" leaves a
// child behind that holds the inherited output for a minute.
#include <cstdio>
#include <string>

#include "double_files.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--hold") {
    Sleep(60000);
    return 0;
  }
  std::string line;
  for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
  doubles::WriteWhole("devcon64.log", line + "\n", "ab");
  std::string control;
  doubles::ReadWhole("devcon64.ctl", control);
  if (!doubles::Setting(control, "linger").empty()) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string commandLine = std::string("\"") + self + "\" --hold";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    if (CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &child)) {
      CloseHandle(child.hThread);
      CloseHandle(child.hProcess);
    }
  }
  std::string failure = doubles::Setting(control, "fail");
  if (!failure.empty()) {
    std::printf("%s\n", failure.c_str());
    return 1;
  }
  std::printf("Updating drivers for *VEXATOOLSDEV from vexatools.inf.\n");
  std::printf("Drivers updated successfully.\n");
  return 0;
}
