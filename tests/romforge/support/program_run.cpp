#include "support/program_run.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#if defined(_WIN32)
#include <stdlib.h>
#else
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace runtest {

void SetEnv(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
#endif
}

namespace {

// A path as programs of this platform take it.
std::string NativePath(const fs::path& path) {
  std::string text = fs::absolute(path).string();
#if defined(_WIN32)
  // Under wine the build tree's paths are POSIX paths; Z: is the whole file system there.
  if (!text.empty() && text[0] == '/') text = "Z:" + text;
  for (char& c : text)
    if (c == '/') c = '\\';
#endif
  return text;
}

std::string ShellPath(const fs::path& path) {
  return "\"" + NativePath(path) + "\"";
}

}  // namespace

fs::path Program() {
  const char* p = std::getenv("ROMFORGE_PROGRAM");
  return p && *p ? fs::path(p) : fs::path();
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Unix(std::string text) {
#if defined(_WIN32)
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
#else
  return text;
#endif
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

RunResult Run(const fs::path& program, const std::string& line, const fs::path& workDir,
              const fs::path& machine) {
  const fs::path outFile = workDir.parent_path() / "run-stdout.txt";
  const fs::path errFile = workDir.parent_path() / "run-stderr.txt";
  fs::remove(outFile);
  fs::remove(errFile);
  SetEnv("ROMFORGE_MACHINE", machine.empty() ? std::string() : NativePath(machine));
  const fs::path old = fs::current_path();
  fs::current_path(workDir);
  // The test's own redirections come first, so that one on the command line takes standard
  // output from them, as in a batch file.
  std::string command = ShellPath(program) + " >" + ShellPath(outFile) + " 2>" + ShellPath(errFile);
  if (!line.empty()) command += " " + line;
#if defined(_WIN32)
  // cmd.exe takes the whole line apart itself when it begins with a quote.
  command = "\"" + command + "\"";
#endif
  const int status = std::system(command.c_str());
  fs::current_path(old);
  RunResult r;
#if defined(_WIN32)
  r.exitCode = status;
#else
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  r.out = Unix(ReadText(outFile));
  r.err = Unix(ReadText(errFile));
  return r;
}

void RemoveTree(const std::filesystem::path& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (!ec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace runtest
