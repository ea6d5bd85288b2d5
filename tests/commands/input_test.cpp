// Every command that reads a file, given a device that never ends, a pipe that no one writes
// to, and a file longer than the command can use: each gets the command's own message and
// result at once. On POSIX every row runs in a child that a timer ends, so a read that would
// never end fails its row instead of hanging the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "commands/package.h"
#include "commands/table.h"
#include "support/command_run.h"

namespace {

using cmdtest::CommandRun;

enum class Input { kDevice, kPipe, kTooLong };

#if defined(_WIN32)
constexpr const char* kDevice = "NUL";
#else
constexpr const char* kDevice = "/dev/zero";
#endif

// Where the command finds the input.
enum class Role {
  kParameter,  // the word "IN" among the parameters
  kInfile,     // a "-pak" configuration's infile
  kProgram,    // the program file "-pak" copies
};

struct Outcome {
  int result;
  const char* message;  // %s: the input's name
};

struct Row {
  const char* command;
  flashcmd::CommandHandler handler;
  std::vector<std::string> params;
  Role role;
  Outcome refused;    // a device or a pipe
  std::size_t limit;  // the most the command uses; 0: it reads only the start of a longer one
  Outcome tooLong;    // a file of limit + 1 bytes
};

constexpr std::size_t kImage = 0x100000;
constexpr Outcome kNotFound = {9, "File %s not found.\n"};
constexpr Outcome kTooLarge = {9, "File %s too large.\n"};
constexpr Outcome kNoConfig = {9, "Config file %s not found.\n"};
constexpr Outcome kNotFoundNoDot = {9, "File %s not found\n"};
constexpr Outcome kOverImage = {9, "File %s is larger than 0x100000 bytes.\n"};
constexpr Outcome kNoInfile = {26, "Infile %s not found.\n"};
constexpr Outcome kInfileTooLarge = {26, "Infile %s too large.\n"};
constexpr Outcome kOverPackage = {26, "File %s is larger than 4194304 bytes.\n"};
constexpr Outcome kNone = {0, nullptr};

const Row kRows[] = {
    {"-cf", flashcmd::CmdFileChecksum, {"IN"}, Role::kParameter, kNotFound, 0, kNone},
    {"-v", flashcmd::CmdVerify, {"0", "IN"}, Role::kParameter, kNotFound, kImage, kOverImage},
    {"-p", flashcmd::CmdProgram, {"0", "IN"}, Role::kParameter, kNotFound, kImage, kTooLarge},
    {"-pa", flashcmd::CmdProgramAll, {"IN"}, Role::kParameter, kNotFound, kImage, kTooLarge},
    {"-rsa", flashcmd::CmdRsa, {"IN"}, Role::kParameter, kNotFoundNoDot, 0, kNone},
    {"-mb", flashcmd::CmdModifyBios, {"0", "IN"}, Role::kParameter, kNotFound, kImage, kNotFound},
    {"-biosfileinfo", flashcmd::CmdBiosFileInfo, {"IN"}, Role::kParameter, kNotFound, 0, kNone},
    {"-checkpn", flashcmd::CmdCheckPartNumber, {"0", "IN"}, Role::kParameter, kNotFound, 0, kNone},
    {"-pak", flashcmd::CmdPackage, {"IN"}, Role::kParameter, kNoConfig, kImage, kNoConfig},
    {"-pak infile",
     flashcmd::CmdPackage,
     {"pak.cfg"},
     Role::kInfile,
     kNoInfile,
     kImage,
     kInfileTooLarge},
    {"-pak program",
     flashcmd::CmdPackage,
     {"pak.cfg"},
     Role::kProgram,
     kNotFound,
     flashcmd::kPackageImageBytes,
     kOverPackage},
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

const char* InputName(Input input) {
  return input == Input::kDevice ? kDevice : input == Input::kPipe ? "pipe" : "long";
}

// The input in the run's folder (or the device).
void MakeInput(Input input, std::size_t length) {
  if (input == Input::kTooLong) {
    // Text a "-mb" run or a configuration would take whole, then blanks.
    std::ofstream("long", std::ios::binary) << "SSID=1234\n" << std::string(length + 1 - 10, ' ');
  }
#if !defined(_WIN32)
  if (input == Input::kPipe && mkfifo("pipe", 0600) != 0) std::_Exit(100);
#endif
}

struct Ran {
  int result = -1;
  std::string text;
};

// The row's command on a simulated board, in a folder of its own.
Ran RunRow(const Row& row, Input input) {
  Ran ran;
  CommandRun run("[" + cmdtest::SpiGpu("0x6810", "W25X10", "base") + "]");
  MakeInput(input, row.limit);
  const std::string name = InputName(input);
  std::vector<std::string> params = row.params;
  for (std::string& p : params)
    if (p == "IN") p = name;
  if (row.role != Role::kParameter)
    std::ofstream("pak.cfg") << "outfile = out.exe\nbanner = B\n"
                             << (row.role == Role::kInfile ? "infile = " + name + "\n" : "")
                             << "command = -p 0 infile\n";
  WriteProgram("prog.exe");
  run.Ctx().programPath = row.role == Role::kProgram ? name : "prog.exe";
  ran.result = run.Call(row.handler, params);
  ran.text = run.Text();
  return ran;
}

std::string Expected(const Outcome& outcome, Input input) {
  char text[256];
  std::snprintf(text, sizeof text, outcome.message, InputName(input));
  return text;
}

#if !defined(_WIN32)
// In a child: prints the text on standard error and ends with the result.
[[noreturn]] void RunRowInChild(const Row& row, Input input) {
  alarm(10);
  if (!std::freopen("/dev/null", "w", stdout)) std::_Exit(101);
  const Ran ran = RunRow(row, input);
  std::fputs(ran.text.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(ran.result);
}

std::string Pattern(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr(".[]()*+?{}|^$\\", c)) out += '\\';
    out += c;
  }
  return out;
}
#endif

TEST(InputFilesDeathTest, DeviceEndlessOrSilentPipeAndTooLongFile) {
  for (const Row& row : kRows) {
    for (Input input : {Input::kDevice, Input::kPipe, Input::kTooLong}) {
      if (input == Input::kTooLong && row.limit == 0) continue;
#if defined(_WIN32)
      if (input == Input::kPipe) continue;  // no pipe has a name in a folder
#endif
      SCOPED_TRACE(std::string(row.command) + " on " + InputName(input));
      const Outcome& outcome = input == Input::kTooLong ? row.tooLong : row.refused;
#if defined(_WIN32)
      const Ran ran = RunRow(row, input);
      EXPECT_EQ(ran.result, outcome.result);
      EXPECT_NE(ran.text.find(Expected(outcome, input)), std::string::npos) << ran.text;
#else
      EXPECT_EXIT(RunRowInChild(row, input), ::testing::ExitedWithCode(outcome.result),
                  Pattern(Expected(outcome, input)));
#endif
    }
  }
}

}  // namespace
