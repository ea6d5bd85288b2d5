// The option words of a command line: each one is taken out of the word list wherever it
// stands and sets its flag or value in the run context, the adapter-operations object or the
// flash context. The log header is written here too, once the options are gone.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "adapter/flash_cmd.h"
#include "commands/context.h"
#include "commands/package.h"

namespace flashcmd {
namespace {

const char* const kNotSupported =
    " option not support in external version of the tool. Please refer to tool help for list of "
    "option supported\n";

// Refused options say so on the console only; they are not part of the run's record.
void PrintRefused(const char* option) {
  std::fputs(option, stdout);
  std::fputs(kNotSupported, stdout);
  std::fflush(stdout);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An optional "0x" and 1 to maxDigits hexadecimal digits, nothing else.
bool ParseHex(const char* text, unsigned maxDigits, std::uint32_t* value) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  std::uint32_t v = 0;
  unsigned digits = 0;
  for (; *text; ++text) {
    const int d = HexDigit(*text);
    if (d < 0 || ++digits > maxDigits) return false;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  if (digits == 0) return false;
  *value = v;
  return true;
}

bool ParseDecimal16(const char* text, std::uint16_t* value) {
  std::uint32_t v = 0;
  unsigned digits = 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9' || ++digits > 5) return false;
    v = v * 10 + static_cast<std::uint32_t>(*text - '0');
  }
  if (digits == 0 || v > 0xFFFF) return false;
  *value = static_cast<std::uint16_t>(v);
  return true;
}

void OpenLog(CommandContext& ctx, const char* mode) {
  // A second log option on one run keeps the stream the first one opened: opening the file
  // again for writing would empty what the earlier lines already wrote to it.
  if (ctx.log) return;
  constexpr const char* kFile = "romforge.log";
  ctx.log = std::fopen(kFile, mode);
  if (!ctx.log) PrintCannotWrite(kFile);
}

// The checksum skip list holds the built-in range in its first two entries, then the
// option's values in pairs (start, end), then a 0 entry.
constexpr std::size_t kSkipFirst = 2;
constexpr std::size_t kSkipValues = (flash::kListCapacity - kSkipFirst - 1) & ~std::size_t{1};

bool SetSkipList(CommandContext& ctx, flash::CFlash& f, const char* value) {
  std::uint32_t values[kSkipValues];
  std::size_t n = 0;
  const char* p = value;
  while (*p) {
    const char* end = std::strchr(p, ',');
    const std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    char piece[16];
    if (len == 0 || len >= sizeof piece) return false;
    std::memcpy(piece, p, len);
    piece[len] = '\0';
    if (n == kSkipValues) {
      LogPrintf(ctx, ctx.log, "-skip_checksum: at most %u values\n",
                static_cast<unsigned>(kSkipValues));
      return false;
    }
    if (!ParseHex(piece, 8, &values[n])) return false;
    ++n;
    p = end ? end + 1 : p + len;
    if (end && !*p) return false;  // a trailing comma
  }
  if (n == 0 || n % 2 != 0) return false;
  for (std::size_t i = 0; i < n; ++i) f.skipList[kSkipFirst + i] = values[i];
  f.skipList[kSkipFirst + n] = 0;
  f.skipCount = kSkipFirst + n;
  return true;
}

void SetPartNumbers(CFlashCmd& cmd, const char* value) {
  cmd.selectPartNumberCount = 0;
  const char* p = value;
  while (*p && cmd.selectPartNumberCount < 10) {
    const char* end = std::strchr(p, ',');
    const std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (len > 0) {
      char* slot = cmd.selectPartNumbers[cmd.selectPartNumberCount++];
      const std::size_t take = len < 16 ? len : 16;
      std::memcpy(slot, p, take);
      slot[take] = '\0';
    }
    if (!end) break;
    p = end + 1;
  }
}

enum class Kind { kExact, kPrefix };

struct Option {
  const char* word;
  Kind kind;
  int id;
};

enum Id {
  kD,
  kPs,
  kF,
  kKeepIsr,
  kKeepProd,
  kSst,
  kSt,
  kAtmel,
  kNewBios,
  kOska,
  kSi2c,
  kSiiReset,
  kSiiProgram,
  kScanSii,
  kLog,
  kLogAppend,
  kNoVerify,
  kCheckTrust,
  kDdc,
  kSwSpi,
  kNoAper,
  kAlignReg,
  kFa,
  kFm,
  kFs,
  kFp,
  kPaDevId,
  kPaSsid,
  kExclMemTrain,
  kPaSvid,
  kPaVbpn,
  kRetries,
  kSuppress,
  kMaker,
  kRetainOffset,
  kQuadMode,
  kSkipChecksum,
};

// In the order the words are tested; the first match applies.
constexpr Option kOptions[] = {
    {"-d", Kind::kExact, kD},
    {"-ps", Kind::kExact, kPs},
    {"-f", Kind::kExact, kF},
    {"-keepisrsn", Kind::kExact, kKeepIsr},
    {"-keepprodsn", Kind::kExact, kKeepProd},
    {"-sst", Kind::kExact, kSst},
    {"-st", Kind::kExact, kSt},
    {"-atmel", Kind::kExact, kAtmel},
    {"-newbios", Kind::kExact, kNewBios},
    {"-oska+", Kind::kExact, kOska},
    {"-si2c", Kind::kExact, kSi2c},
    {"-siireset=", Kind::kPrefix, kSiiReset},
    {"-siiuprog=", Kind::kPrefix, kSiiProgram},
    {"-scansii", Kind::kExact, kScanSii},
    {"-log", Kind::kExact, kLog},
    {"-logappend", Kind::kExact, kLogAppend},
    {"-noverify", Kind::kExact, kNoVerify},
    {"-checkTrust", Kind::kExact, kCheckTrust},
    {"-ddc", Kind::kExact, kDdc},
    {"-swspi", Kind::kExact, kSwSpi},
    {"-noaper", Kind::kExact, kNoAper},
    {"-alignreg", Kind::kExact, kAlignReg},
    {"-fa", Kind::kExact, kFa},
    {"-fm", Kind::kExact, kFm},
    {"-fs", Kind::kExact, kFs},
    {"-fp", Kind::kExact, kFp},
    {"-padevid", Kind::kPrefix, kPaDevId},
    {"-passid", Kind::kPrefix, kPaSsid},
    {"-excl_memtrain_dtable", Kind::kExact, kExclMemTrain},
    {"-pasvid", Kind::kPrefix, kPaSvid},
    {"-pavbpn", Kind::kPrefix, kPaVbpn},
    {"-retries", Kind::kPrefix, kRetries},
    {"-suppress", Kind::kExact, kSuppress},
    {"-VEXA", Kind::kExact, kMaker},
    {"-retain_offset", Kind::kExact, kRetainOffset},
    {"-quad_mode", Kind::kExact, kQuadMode},
    {"-skip_checksum", Kind::kPrefix, kSkipChecksum},
};

const Option* Match(const char* word) {
  for (const Option& o : kOptions) {
    if (o.kind == Kind::kExact) {
      if (std::strcmp(word, o.word) == 0) return &o;
    } else if (std::strncmp(word, o.word, std::strlen(o.word)) == 0) {
      return &o;
    }
  }
  return nullptr;
}

// The option's name without the '=' that two of them carry in their match text.
void PrintInvalid(CommandContext& ctx, const Option& o) {
  std::size_t len = std::strlen(o.word);
  if (o.word[len - 1] == '=') --len;
  LogPrintf(ctx, ctx.log, "Invalid %.*s entry\n", static_cast<int>(len), o.word);
}

// Applies the option; false when its value is not valid (nothing is changed then and the word
// stays on the line as a parameter, so the command sees it and refuses the line).
bool Apply(CommandContext& ctx, const Option& o, const char* value) {
  CFlashCmd* cmd = ctx.cmd;
  flash::CFlash* f = cmd ? cmd->flash : nullptr;
  std::uint32_t hex = 0;
  switch (o.id) {
    case kD:
      if (cmd) cmd->verbose = 1;
      if (f) f->debugLevel = 1;
      break;
    case kPs:
      ctx.errorIdEnabled = 1;
      break;
    case kF:
      PrintRefused("-f");
      break;
    case kFm:
      PrintRefused("-fm");
      break;
    case kFs:
      PrintRefused("-fs");
      break;
    case kKeepIsr:
      if (cmd) cmd->keepIsrSerial = 1;
      break;
    case kKeepProd:
      if (cmd) cmd->keepProductionSerial = 1;
      break;
    case kSst:
      if (cmd) cmd->forceSst = 1;
      if (f) f->forceI2cMatch = 1;
      break;
    case kSt:
      if (cmd) cmd->forceSt = 1;
      break;
    case kAtmel:
      if (cmd) cmd->forceAtmel = 1;
      if (f) f->forceI2cMatch = 1;
      break;
    case kNewBios:
      if (cmd) cmd->newBios = 1;
      break;
    case kOska:
      if (f) {
        f->excludedClasses = {};
        for (std::uint32_t i = 0; i < 4; ++i) f->excludedClasses[i] = i;
        f->excludedClassCount = 4;
      }
      break;
    case kSi2c:
      if (f) f->serialI2c = 1;
      break;
    case kSiiReset:
    case kSiiProgram:
      if (!ParseHex(value, 4, &hex)) return false;
      if (f) (o.id == kSiiReset ? f->resetPin : f->programPin) = hex & 0xFFFF;
      break;
    case kScanSii:
      if (f) f->forceI2cMatch = 1;
      break;
    case kLog:
      ctx.logOverwrite = 1;
      OpenLog(ctx, "w");
      break;
    case kLogAppend:
      ctx.logAppend = 1;
      OpenLog(ctx, "a");
      break;
    case kNoVerify:
      if (f) f->verifyAfterWrite = 0;
      break;
    case kCheckTrust:
      if (cmd) cmd->checkTrust = 1;
      break;
    case kDdc:
      if (f) {
        std::uint32_t kept = 0;
        const std::uint32_t count = f->excludedClassCount < flash::kListCapacity
                                        ? f->excludedClassCount
                                        : flash::kListCapacity;
        for (std::uint32_t i = 0; i < count; ++i)
          if (f->excludedClasses[i] != 8) f->excludedClasses[kept++] = f->excludedClasses[i];
        f->excludedClassCount = kept;
      }
      break;
    case kSwSpi:
      if (f) f->softwareSpi = 1;
      break;
    case kNoAper:
      if (f) f->noAperture = 1;
      break;
    case kAlignReg:
      if (f) f->alignRegister = 1;
      break;
    case kFa:
      if (cmd) cmd->checkAlreadyProgrammed = 0;
      break;
    case kFp:
      if (cmd) cmd->checkPartNumber = 0;
      break;
    case kPaDevId:
    case kPaSsid:
    case kPaSvid:
      // A value wider than the 16-bit ID must not wrap into "any adapter".
      if (!ParseHex(value, 4, &hex)) return false;
      if (cmd) {
        std::uint16_t& filter = o.id == kPaDevId  ? cmd->selectDeviceId
                                : o.id == kPaSsid ? cmd->selectSsid
                                                  : cmd->selectSvid;
        filter = static_cast<std::uint16_t>(hex);
      }
      break;
    case kExclMemTrain:
      if (cmd) cmd->excludeMemTrain = 1;
      break;
    case kPaVbpn:
      if (cmd) SetPartNumbers(*cmd, value);
      break;
    case kRetries: {
      std::uint16_t retries = 0;
      if (!ParseDecimal16(value, &retries)) return false;
      if (cmd) cmd->retries = retries;
      break;
    }
    case kSuppress:
      if (cmd) cmd->suppress = 1;
      break;
    case kMaker:
      if (cmd) cmd->makerMode = 1;
      break;
    case kRetainOffset:
      if (f) f->retainOffset = 1;
      break;
    case kQuadMode:
      if (f) f->quadMode = 1;
      break;
    case kSkipChecksum:
      if (!f) return true;
      return SetSkipList(ctx, *f, value);
    default:
      break;
  }
  return true;
}

void ResetLineOptions(CommandContext& ctx) {
  ctx.errorIdEnabled = 0;
  ctx.logOverwrite = 0;
  ctx.logAppend = 0;
  if (CFlashCmd* cmd = ctx.cmd) {
    cmd->excludeMemTrain = 0;
    cmd->verbose = 0;
    cmd->force = 0;
    cmd->forceSst = cmd->forceSt = cmd->forceAtmel = 0;
    cmd->newBios = 0;
    cmd->suppress = 0;
    cmd->checkAlreadyProgrammed = cmd->checkMemSetting = cmd->checkSsid = cmd->checkPartNumber = 1;
    cmd->selectDeviceId = cmd->selectSsid = cmd->selectSvid = 0xFFFF;
    cmd->retries = 0;
    if (flash::CFlash* f = cmd->flash) {
      f->retainOffset = 0;
      f->quadMode = 0;
    }
  }
}

}  // namespace

bool OptionValueWords::Holds(const char* word) const {
  for (int i = 0; i < count; ++i)
    if (words[i] == word) return true;
  return false;
}

int ParseOptions(CommandContext& ctx, int count, char** words, OptionValueWords* values) {
  ResetLineOptions(ctx);
  if (values) values->count = 0;
  int i = 1;
  while (i < count) {
    const Option* o = Match(words[i]);
    if (!o) {
      ++i;
      continue;
    }
    const std::size_t prefix = std::strlen(o->word);
    const char* value = "";
    const char* valueWord = nullptr;
    if (o->kind == Kind::kPrefix) {
      const std::size_t len = std::strlen(words[i]);
      if (o->word[prefix - 1] == '=')
        value = words[i] + prefix;  // the '=' is part of the match
      else if (len > prefix)
        value = words[i] + prefix + 1;  // the character after the name is not checked
      else if (i + 1 < count)
        // The word alone: its value is the next word, which stays.
        value = valueWord = words[i + 1];
    }
    if (!Apply(ctx, *o, value)) {
      PrintInvalid(ctx, *o);
      ++i;
      continue;
    }
    if (valueWord && values && values->count < kMaxCommandWords)
      values->words[values->count++] = valueWord;
    for (int j = i; j + 1 < count; ++j) words[j] = words[j + 1];
    --count;
  }
  return count;
}

void WriteLogHeader(CommandContext& ctx, int count, char** words) {
  std::FILE* log = ctx.log;
  if (!log) return;
  static const char kDashes[] =
      "-----------------------------------------------------------------------------";
  std::fputs(kDashes, log);
  if (!ctx.packaged)
    std::fprintf(log, "        ------------------ %s v%s Log File ------------------\n",
                 kProgramName, kProgramVersion);
  else if (ctx.packageValid)
    std::fprintf(log, "%s\n", PackageBanner(ctx));
  else
    std::fputs("Package error!!!", log);
  std::fputs(kDashes, log);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  std::fprintf(log, "\n%04d/%02d/%02d %02d:%02d:%02d\n", local.tm_year + 1900, local.tm_mon + 1,
               local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::fputs("Command Operation without options:", log);
  if (count >= 2)
    for (int i = 1; i < count; ++i) std::fputs(words[i], log);
  else if (count == 1)
    std::fputs(words[0], log);
  std::fputs("\n", log);
  std::fflush(log);
}

}  // namespace flashcmd
