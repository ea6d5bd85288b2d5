#pragma once
// Runs the built romforge program (ROMFORGE_PROGRAM names it) as a separate process in a
// working directory, with its standard output and error going to files.
#include <filesystem>
#include <string>
#include <vector>

namespace runtest {

// The program under test; empty when the environment does not name it.
std::filesystem::path Program();

struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output, unless the command line redirected it
  std::string err;
};

// `program` with the words of `line` (split at blanks; shell redirections such as ">> file" are
// handed to the shell as a batch file would) in `workDir`, on the machine file `machine`
// (ROMFORGE_MACHINE; empty: unset).
RunResult Run(const std::filesystem::path& program, const std::string& line,
              const std::filesystem::path& workDir, const std::filesystem::path& machine);

// Sets an environment variable for the programs started after it; an empty value removes it.
void SetEnv(const char* name, const std::string& value);

std::string ReadText(const std::filesystem::path& path);
// Text the program wrote through a text-mode stream, with Windows' "\r\n" line ends read back
// as "\n" (elsewhere unchanged).
std::string Unix(std::string text);
void WriteText(const std::filesystem::path& path, const std::string& text);
// Removes a test's folder. Under wine a program that has just ended may hold its working
// folder for a moment longer, so a refused removal is tried again for a few seconds; a folder
// that stays is left behind rather than failing the test.
void RemoveTree(const std::filesystem::path& path);

}  // namespace runtest
