#pragma once
// The command layer's run state: the option flags it owns, the open log, the image buffer the
// handlers read files into, the appended command package, and the text of everything printed
// (the dialog program shows it after a command-line run).
//
// Every line of the command layer goes out through LogPrintf: log file (when open), standard
// output, message text, in that order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "flash/token_reader.h"
#include "image/dump.h"

namespace flashcmd {

class CFlashCmd;

constexpr std::size_t kImageBufferBytes = 0x100000;
constexpr std::size_t kMessageTextBytes = 16384;
constexpr std::size_t kPackageImageBytes = 4194304;
constexpr std::size_t kLogLineBytes = 2048;
constexpr int kMaxCommandWords = 32;

constexpr const char* kProgramName = "romforge";
constexpr const char* kProgramVersion = "3.19 EXTERNAL";

struct CommandContext {
  std::uint8_t errorIdEnabled = 0;
  std::uint8_t logOverwrite = 0;
  std::uint8_t logAppend = 0;
  std::uint8_t packaged = 0;
  std::uint8_t packageValid = 0;
  std::unique_ptr<std::uint8_t[]> packageImage;
  std::uint64_t packageImageLength = 0;
  const std::uint8_t* embeddedData = nullptr;
  std::uint64_t embeddedLength = 0;
  CFlashCmd* cmd = nullptr;
  std::unique_ptr<std::uint8_t[]> imageBuffer;
  std::uint64_t imageLength = 0;
  std::FILE* log = nullptr;
  std::unique_ptr<flash::TokenReader> tokenReader;
  char messageText[kMessageTextBytes] = {};
  std::size_t messageLength = 0;
  // The program file itself (from the module path, never from the command line): the package
  // is read from it and "-pak" copies it.
  std::string programPath;
};

// Formats at most kLogLineBytes - 1 characters (longer output is cut) and writes them to `log`
// (flushed) when given, to standard output (flushed) and to the message text (which stays
// terminated; what no longer fits is dropped).
void LogPrintf(CommandContext& ctx, std::FILE* log, const char* format, ...) ROMFORGE_PRINTF(3, 4);
const char* GetMessageText(const CommandContext& ctx);

// The engines' own lines through LogPrintf with the context's log, so they reach the log and
// the message text as well (CFlashCmd::out is set to one of these for a run).
class LogSink : public TextSink {
 public:
  explicit LogSink(CommandContext& ctx) : ctx_(ctx) {}
  void Append(const char* text) override;

 private:
  CommandContext& ctx_;
};

// The words from which options took their values: they stay on the line, but as the option's,
// not as words of the command.
struct OptionValueWords {
  const char* words[kMaxCommandWords] = {};
  int count = 0;
  bool Holds(const char* word) const;
};

// Removes every option word from words[1..count-1] (later words move down, in order), applies
// it, and returns the new count. `values`, when given, receives the words that applied options
// read their values from.
int ParseOptions(CommandContext& ctx, int count, char** words, OptionValueWords* values = nullptr);
void WriteLogHeader(CommandContext& ctx, int count, char** words);
// nullptr means success ("PASS").
void WriteErrorId(CommandContext& ctx, const char* id);
// One line on standard error naming a file the run could not write (the log or the error-ID
// file); the run goes on without it, and what it prints and returns stays as it is.
void PrintCannotWrite(const char* file);
void FreeCommandContext(CommandContext* ctx);

}  // namespace flashcmd
