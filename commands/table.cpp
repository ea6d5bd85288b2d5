// The command table and the dispatcher that runs one command line, or every stored command
// line of the program's package, through it.
#include "commands/table.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "adapter/flash_cmd.h"
#include "commands/dispatcher.h"
#include "commands/package.h"

namespace flashcmd {

const CommandTableRow kCommandTable[kCommandCount] = {
    {"i", "-i [adapter num]", CmdInfo, nullptr, 1},
    {"ai", "-ai [adapter num]", CmdAdvancedInfo, nullptr, 1},
    {"er", "-er [adapter num]", CmdErase, nullptr, 1},
    {"cf", "-cf <filename> [expected checksum]", CmdFileChecksum, "0FL03", 2},
    {"cb", "-cb <adapter num> [expected checksum]", CmdBiosChecksum, "0FL03", 2},
    {"cr", "-cr <adapter num> [length in hex] [expected checksum]", CmdRomChecksum, "0FL03", 3},
    {"s", "-s <adapter num> <filename> [length in hex]", CmdSave, nullptr, 3},
    {"v", "-v <adapter num> <filename>", CmdVerify, "0FL04", 2},
    {"p", "-p <adapter num> <filename>", CmdProgram, "0FL01", 2},
    {"pa", "-pa <filename>", CmdProgramAll, "0FL01", 1},
    {"rsa", "-rsa <filename>", CmdRsa, nullptr, 1},
    {"t", "-t <adapter num>", CmdTest, "0FL02", 1},
    {"mi", "-mi <adapter num> [ssid]", CmdModifyIds, "0FL05", 2},
    {"mb", "-mb <adapter number> <filename>", CmdModifyBios, "0FL05", 2},
    {"rs", "", CmdReadStatus, nullptr, 1},
    {"ws", "", CmdWriteStatus, nullptr},
    {"lockhdcp", "", CmdLockHdcp, nullptr},
    {"lockrom", "", CmdLockRom, nullptr},
    {"unlockrom", "", CmdUnlockRom, nullptr},
    {"checklock", "", CmdCheckLock, "0FL06"},
    {"pak", "-pak <filename>", CmdPackage, nullptr},
    {"isr", "-isr <adapter num> [build number] [board number]", CmdIsr, nullptr},
    {"prod", "-prod <adapter num> [12 Digit Serial Number]", CmdProductionSn, nullptr},
    {"checkprodsn", "-checkprodsn <adapter num> [12 Digit Serial Number]", CmdCheckProductionSn,
     "0FL07"},
    {"biosfileinfo", "-biosfileinfo <filename>", CmdBiosFileInfo, nullptr},
    {"checkpn", "-checkpn <adapter num> <filename>", CmdCheckPartNumber, "0FL03"},
    {"enable_quad", "-enable_quad <adapter num>", CmdEnableQuad, nullptr, 1},
    {"h", "", CmdHelp, nullptr, 0},
    {"?", "", CmdHelp, nullptr, 0},
};

namespace {

bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

struct Table {
  const CommandTableRow* rows;
  int count;
};

const CommandTableRow* FindRow(const Table& table, const char* word) {
  if (word[0] != '-' && word[0] != '/') return nullptr;
  for (int i = 0; i < table.count; ++i)
    if (SameName(word + 1, table.rows[i].name)) return &table.rows[i];
  return nullptr;
}

std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

enum class Step { kNext, kStop };

// The handler passes over the words after those it reads: each is told on standard error, so
// that no one takes a mistyped option for one that took effect. Standard output, the log and
// the result stay as they are, since callers read them. Option values are the option's words.
void TellIgnoredWords(const CommandTableRow& row, int count, char** params,
                      const OptionValueWords& values) {
  if (row.paramsRead < 0) return;
  int read = 0;
  for (int i = 0; i < count; ++i) {
    if (values.Holds(params[i])) continue;
    if (read++ < row.paramsRead) continue;
    std::fprintf(stderr, "%s: %s ignored: neither a parameter of -%s nor an option\n", kProgramName,
                 params[i], row.name);
  }
  std::fflush(stderr);
}

// Runs one command line (its words are changed: the options are taken out).
Step RunOne(CommandContext& ctx, const Table& table, int argc, char** argv, int count, char** words,
            int& result) {
  OptionValueWords values;
  count = ParseOptions(ctx, count, words, &values);
  WriteLogHeader(ctx, count, words);
  const CommandTableRow* row = count >= 2 ? FindRow(table, words[1]) : nullptr;
  if (row) {
    TellIgnoredWords(*row, count - 2, words + 2, values);
    result = row->handler(ctx, count - 2, words + 2, table.rows);
    if (result == kResultUsage) {
      LogPrintf(ctx, ctx.log, "Format: %s %s\n", kProgramName, row->usage);
      // A usage error is a failure too: left alone, the file would still say "PASS" from an
      // earlier run, and a batch reading it would go on.
      if (row->errorId) WriteErrorId(ctx, row->errorId);
      return Step::kStop;
    }
    if (row->errorId)
      WriteErrorId(
          ctx, result == kResultOk || result == kResultAlreadyProgrammed ? nullptr : row->errorId);
    return result == kResultOk || result == kResultAlreadyProgrammed ? Step::kNext : Step::kStop;
  }
  if (count == 1) {
    result = CmdHelp(ctx, argc, argv, table.rows);
    return Step::kNext;
  }
  LogPrintf(ctx, ctx.log, "Invalid Command.\n");
  result = kResultUsage;
  return Step::kStop;
}

}  // namespace

int RunCommandLine(CommandContext& ctx, int argc, char** argv, CFlashCmd& cmd) {
  return RunCommandTable(ctx, argc, argv, cmd, kCommandTable, kCommandCount);
}

int RunCommandTable(CommandContext& ctx, int argc, char** argv, CFlashCmd& cmd,
                    const CommandTableRow* rows, int rowCount) {
  const Table table{rows, rowCount};
  if (argc > kMaxCommandWords) argc = kMaxCommandWords;
  ctx.cmd = &cmd;
  // The engines' own lines reach the log and the message text as well for this run.
  LogSink sink(ctx);
  struct Restore {
    CFlashCmd& cmd;
    TextSink* previous;
    ~Restore() { cmd.out = previous; }
  } restore{cmd, cmd.out};
  cmd.out = &sink;
  int result = kResultFailed;
  if (!ctx.packaged) {
    char* words[kMaxCommandWords + 1] = {};
    for (int i = 0; i < argc; ++i) words[i] = argv[i];
    RunOne(ctx, table, argc, argv, argc, words, result);
    return MapExitCode(result);
  }

  if (!ctx.packageValid) {
    LogPrintf(ctx, ctx.log, "Invalid package.\n");
    return kResultFailed;
  }
  LogPrintf(ctx, ctx.log, "%s\n", PackageBanner(ctx));
  // LoadPackage checked the records: every word ends inside the records area and every data
  // range lies inside the package data, up to the first record with a word count refused here.
  const PackageHeader& h = LoadedPackageHeader();
  std::uint8_t* image = ctx.packageImage.get();
  std::uint64_t at = h.recordsOffset;
  for (std::uint64_t c = 0; c < h.commandCount; ++c) {
    const std::uint64_t count = Get64(image + at);
    if (count == 0 || count >= kMaxCommandWords) {
      LogPrintf(ctx, ctx.log, "Package internal command parameter error.\n");
      result = kResultFailed;
      break;
    }
    const std::uint64_t dataAt = Get64(image + at + 8);
    ctx.embeddedLength = Get64(image + at + 16);
    ctx.embeddedData = image + h.dataOffset + dataAt;
    at += kPackageRecordHeaderBytes;
    char* words[kMaxCommandWords + 1] = {};
    words[0] = argc > 0 ? argv[0] : const_cast<char*>(kProgramName);
    for (std::uint64_t w = 0; w < count; ++w) {
      char* word = reinterpret_cast<char*>(image + at);
      words[w + 1] = word;
      at += std::strlen(word) + 1;
    }
    LogPrintf(ctx, ctx.log, "\n\n");
    if (RunOne(ctx, table, argc, argv, static_cast<int>(count) + 1, words, result) == Step::kStop)
      break;
  }
  return MapExitCode(result);
}

}  // namespace flashcmd
