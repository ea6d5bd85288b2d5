// Every command that reads a file, given a device that never ends, a pipe that no one writes
// to, and a file longer than the command can use: each gets the command's own message and
// result at once. Every row runs in a child that a timer ends, so a read that would never end
// fails its row instead of hanging the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "commands/package.h"
#include "commands/table.h"
#include "support/command_run.h"

namespace {

using cmdtest::CommandRun;

enum class Input { kDevice, kPipe, kTooLong };

// Where the command finds the input.
enum class Role {
  kParameter,  // the word "IN" among the parameters
  kInfile,     // a "-pak" configuration's infile
  kProgram,    // the program file "-pak" copies
};

struct Row {
  const char* command;
  flashcmd::CommandHandler handler;
  std::vector<std::string> params;
  Role role;
  int result;               // a device or a pipe
  const char* message;      // %s: the input's name
  std::size_t limit;        // the most the command uses; 0: it reads only the start of a longer one
  int longResult;           // a file of limit + 1 bytes
  const char* longMessage;  // %s: the input's name
};

constexpr std::size_t kImage = 0x100000;
constexpr const char* kNotFound = "File %s not found.\n";

const Row kRows[] = {
    {"-cf", flashcmd::CmdFileChecksum, {"IN"}, Role::kParameter, 9, kNotFound, 0, 0, nullptr},
    {"-v",
     flashcmd::CmdVerify,
     {"0", "IN"},
     Role::kParameter,
     9,
     kNotFound,
     kImage,
     9,
     "File %s is larger than 0x100000 bytes.\n"},
    {"-p",
     flashcmd::CmdProgram,
     {"0", "IN"},
     Role::kParameter,
     9,
     kNotFound,
     kImage,
     9,
     "File %s too large.\n"},
    {"-pa",
     flashcmd::CmdProgramAll,
     {"IN"},
     Role::kParameter,
     9,
     kNotFound,
     kImage,
     9,
     "File %s too large.\n"},
    {"-rsa", flashcmd::CmdRsa, {"IN"}, Role::kParameter, 9, "File %s not found\n", 0, 0, nullptr},
    {"-mb",
     flashcmd::CmdModifyBios,
     {"0", "IN"},
     Role::kParameter,
     9,
     kNotFound,
     kImage,
     9,
     kNotFound},
    {"-biosfileinfo",
     flashcmd::CmdBiosFileInfo,
     {"IN"},
     Role::kParameter,
     9,
     kNotFound,
     0,
     0,
     nullptr},
    {"-checkpn",
     flashcmd::CmdCheckPartNumber,
     {"0", "IN"},
     Role::kParameter,
     9,
     kNotFound,
     0,
     0,
     nullptr},
    {"-pak",
     flashcmd::CmdPackage,
     {"IN"},
     Role::kParameter,
     9,
     "Config file %s not found.\n",
     kImage,
     9,
     "Config file %s not found.\n"},
    {"-pak infile",
     flashcmd::CmdPackage,
     {"pak.cfg"},
     Role::kInfile,
     26,
     "Infile %s not found.\n",
     kImage,
     26,
     "Infile %s too large.\n"},
    {"-pak program",
     flashcmd::CmdPackage,
     {"pak.cfg"},
     Role::kProgram,
     9,
     kNotFound,
     flashcmd::kPackageImageBytes,
     26,
     "File %s is larger than 4194304 bytes.\n"},
};

// A program file the packager accepts: code bytes around the header as this program holds it.
void WriteProgram(const char* name) {
  std::string file(1000, '\x90');
  std::uint8_t header[flashcmd::kPackageHeaderBytes];
  flashcmd::EncodePackageHeader(flashcmd::ProgramPackageHeader(), header);
  file.append(reinterpret_cast<const char*>(header), sizeof header);
  file.append(500, '\xCC');
  std::ofstream(name, std::ios::binary) << file;
}

// The input in the run's folder (or the device); its name as the command is given it.
std::string MakeInput(Input input, std::size_t length) {
  switch (input) {
    case Input::kDevice:
      return "/dev/zero";
    case Input::kPipe:
      if (mkfifo("pipe", 0600) != 0) std::_Exit(100);
      return "pipe";
    case Input::kTooLong:
      // Text a "-mb" run or a configuration would take whole, then blanks.
      std::ofstream("long", std::ios::binary) << "SSID=1234\n" << std::string(length + 1 - 10, ' ');
      return "long";
  }
  return "";
}

// Runs the row's command on a simulated board; prints its text on standard error and ends the
// process with its result.
[[noreturn]] void RunRow(const Row& row, Input input) {
  alarm(10);
  if (!std::freopen("/dev/null", "w", stdout)) std::_Exit(101);
  int result = 0;
  std::string text;
  {
    CommandRun run("[" + cmdtest::SpiGpu("0x6810", "W25X10", "base") + "]");
    const std::string name = MakeInput(input, row.limit);
    std::vector<std::string> params = row.params;
    for (std::string& p : params)
      if (p == "IN") p = name;
    if (row.role != Role::kParameter)
      std::ofstream("pak.cfg") << "outfile = out.exe\nbanner = B\n"
                               << (row.role == Role::kInfile ? "infile = " + name + "\n" : "")
                               << "command = -p 0 infile\n";
    WriteProgram("prog.exe");
    run.Ctx().programPath = row.role == Role::kProgram ? name : "prog.exe";
    result = run.Call(row.handler, params);
    text = run.Text();
  }  // the run's folder goes with it
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(result);
}

std::string Quoted(const char* format, const std::string& name) {
  char text[256];
  std::snprintf(text, sizeof text, format, name.c_str());
  std::string out;
  for (char c : std::string(text)) {
    if (std::strchr(".[]()*+?{}|^$\\", c)) out += '\\';
    out += c;
  }
  return out;
}

TEST(InputFilesDeathTest, DeviceEndlessOrSilentPipeAndTooLongFile) {
  for (const Row& row : kRows) {
    for (Input input : {Input::kDevice, Input::kPipe, Input::kTooLong}) {
      if (input == Input::kTooLong && row.limit == 0) continue;
      const char* what = input == Input::kDevice ? "/dev/zero"
                         : input == Input::kPipe ? "a pipe"
                                                 : "too long";
      SCOPED_TRACE(std::string(row.command) + " on " + what);
      const std::string name = input == Input::kDevice ? "/dev/zero"
                               : input == Input::kPipe ? "pipe"
                                                       : "long";
      const bool isLong = input == Input::kTooLong;
      EXPECT_EXIT(RunRow(row, input),
                  ::testing::ExitedWithCode(isLong ? row.longResult : row.result),
                  Quoted(isLong ? row.longMessage : row.message, name));
    }
  }
}

}  // namespace
