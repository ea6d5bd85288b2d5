// The modify commands: "-mi" shows or replaces the subsystem IDs inside the image already on an
// adapter, "-mb" replaces any of SSID, SVID, part number and boot message with the values of a
// small text file. The sequences that read, patch and write the ROM are the engines'; here the
// input is checked, the steps driven and their findings printed.
#include "commands/modify.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "adapter/flash_cmd.h"
#include "commands/program.h"
#include "commands/table.h"
#include "platform/files.h"

namespace flashcmd {
namespace {

using flash::CFlash;

// Words of the input file are read into a buffer larger than any value may be, so that an
// over-long one is seen as such instead of being cut by the reader.
constexpr std::size_t kWordBytes = 256;
constexpr std::size_t kTextCapacity = sizeof CFlashCmd::newPartNumber - 1;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only hexadecimal digits, between minDigits and maxDigits of them.
bool ParseHexDigits(const char* text, std::size_t minDigits, std::size_t maxDigits,
                    std::uint32_t* value) {
  const std::size_t n = std::strlen(text);
  if (n < minDigits || n > maxDigits) return false;
  std::uint32_t v = 0;
  for (const char* p = text; *p; ++p) {
    const int d = HexDigit(*p);
    if (d < 0) return false;
    v = v << 4 | std::uint32_t(d);
  }
  *value = v;
  return true;
}

bool StartsWithNoCase(const char* word, const char* key) {
  for (; *key; ++word, ++key)
    if (std::tolower(static_cast<unsigned char>(*word)) != *key) return false;
  return true;
}

enum class Key { kSsid, kSvid, kPartNumber, kBootMessage };

struct KeyInfo {
  Key key;
  const char* name;
  const char* invalid;
};

constexpr KeyInfo kKeys[] = {
    {Key::kSsid, "ssid", "Invalid ssid entry provided, Line %d.\n"},
    {Key::kSvid, "svid", "Invalid svid entry provided, Line %d.\n"},
    {Key::kPartNumber, "biospn", "Invalid BIOS Part Number entry provided, Line %d.\n"},
    {Key::kBootMessage, "bootmsg", "Invalid Boot Message entry provided, Line %d.\n"},
};

enum class Outcome { kValid, kInvalid, kIgnored };

// The words of the file, line by line.
class Lines {
 public:
  Lines(flash::TokenReader& reader, flash::TextStream& stream) : reader_(reader), stream_(stream) {}

  // The first word of the next entry: further on the current line, or on the next line that
  // holds one. False at the end of the file.
  bool NextEntry(std::string& word) {
    for (;;) {
      if (started_ && !reader_.LineEnded()) {
        if (Read(word)) return true;
        continue;
      }
      started_ = true;
      if (!flash::SkipBlankLines(stream_)) return false;
      if (Read(word)) return true;
    }
  }
  // The next word of the current line; false when the line has no further word.
  bool NextOnLine(std::string& word) { return !reader_.LineEnded() && Read(word); }
  void SkipRestOfLine() {
    std::string ignored;
    while (!reader_.LineEnded()) Read(ignored);
  }

 private:
  bool Read(std::string& word) {
    char buffer[kWordBytes];
    const std::size_t n = reader_.ReadToken(stream_, buffer, sizeof buffer);
    word.assign(buffer, n);
    return n != 0;
  }

  flash::TokenReader& reader_;
  flash::TextStream& stream_;
  bool started_ = false;
};

// 'key = V', 'key =V', 'key=V', 'key= V' with V of one to four hexadecimal digits ("0x" allowed).
// The spaced form needs a non-zero value of exactly four characters; the others a non-zero value
// or exactly four characters ('ssid=0000' sets 0).
Outcome ParseId(Lines& lines, const char* rest, std::uint16_t* value) {
  std::string text, word;
  bool spaced = false;
  if (*rest == '\0') {
    if (!lines.NextOnLine(word)) return Outcome::kInvalid;
    if (word == "=") {
      spaced = true;
      if (!lines.NextOnLine(text)) return Outcome::kInvalid;
    } else if (word[0] == '=') {
      text = word.substr(1);
    } else {
      return Outcome::kIgnored;
    }
  } else if (*rest == '=') {
    if (rest[1] == '\0') {
      if (!lines.NextOnLine(text)) return Outcome::kInvalid;
    } else {
      text = rest + 1;
    }
  } else {
    return Outcome::kIgnored;
  }
  const char* digits = text.c_str();
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
  std::uint32_t v = 0;
  if (!ParseHexDigits(digits, 1, 4, &v)) return Outcome::kInvalid;
  const bool four = text.size() == 4;
  if (spaced ? (v == 0 || !four) : (v == 0 && !four)) return Outcome::kInvalid;
  if (lines.NextOnLine(word)) return Outcome::kInvalid;
  *value = std::uint16_t(v);
  return Outcome::kValid;
}

// 'key = T' and 'key= T' take the next word (quoted words keep their blanks); 'key ="text"' and
// 'key="text"' gather words until the closing quote. 'key=T' and 'key T' are ignored.
Outcome ParseText(Lines& lines, const char* rest, char* out) {
  std::string text, word;
  const char* quoted = nullptr;
  std::string first;
  if (*rest == '\0') {
    if (!lines.NextOnLine(word)) return Outcome::kInvalid;
    if (word == "=") {
      if (!lines.NextOnLine(text)) return Outcome::kInvalid;
    } else if (word.size() >= 2 && word[0] == '=' && word[1] == '"') {
      first = word.substr(2);
      quoted = first.c_str();
    } else {
      return Outcome::kIgnored;
    }
  } else if (*rest == '=') {
    if (rest[1] == '\0') {
      if (!lines.NextOnLine(text)) return Outcome::kInvalid;
    } else if (rest[1] == '"') {
      quoted = rest + 2;
    } else {
      return Outcome::kIgnored;
    }
  } else {
    return Outcome::kIgnored;
  }
  if (quoted) {
    text = quoted;
    while (text.empty() || text.back() != '"') {
      if (!lines.NextOnLine(word)) return Outcome::kInvalid;
      text += ' ';
      text += word;
    }
    text.pop_back();
  }
  // A text longer than the request holds is refused, not cut.
  if (text.size() > kTextCapacity) return Outcome::kInvalid;
  if (lines.NextOnLine(word)) return Outcome::kInvalid;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return Outcome::kValid;
}

std::uint8_t& RequestFlag(CFlashCmd& cmd, Key key) {
  switch (key) {
    case Key::kSsid:
      return cmd.modifySsid;
    case Key::kSvid:
      return cmd.modifySvid;
    case Key::kPartNumber:
      return cmd.modifyPartNumber;
    default:
      return cmd.modifyBootMessage;
  }
}

// The ends after the sequence started: the access closed and the ROM locked again.
int Finish(CFlashCmd& cmd, std::uint8_t number, int state) {
  CFlash::CloseAccess(*cmd.flash);
  LockRom(cmd, number);
  return cmd.state = state;
}

// A signed family's image would no longer pass its signature check once changed: the change is
// refused before anything is erased, and said so as the program commands do.
int RefuseUnsigned(CommandContext& ctx, CFlashCmd& cmd, std::uint8_t number, int state) {
  Finish(cmd, number, state);
  LogPrintf(ctx, ctx.log, "BIOS authentication signature mismatched\n");
  return state;
}

// A 24 after a valid image means the IDs were not found in it.
void PrintNotFound(CommandContext& ctx, const CFlashCmd& cmd) {
  LogPrintf(ctx, ctx.log, cmd.imageValid == 1 ? "ROM ssid not found\n" : "Invalid PC BIOS image\n");
}

// The verified figure only for a write that was read back equal.
void PrintCounts(CommandContext& ctx, const CFlashCmd& cmd, int state) {
  LogPrintf(ctx, ctx.log, "%X/%Xh bytes programmed\n", unsigned(cmd.progress),
            unsigned(cmd.workLength));
  if (state == kResultOk && cmd.progress == cmd.workLength && cmd.verifyPosition == cmd.workLength)
    LogPrintf(ctx, ctx.log, "%X/%Xh bytes verified\n", unsigned(cmd.verifyPosition),
              unsigned(cmd.workLength));
}

// Whether the requested texts fit their room in the ROM; prints why not.
bool LengthsFit(CommandContext& ctx, const CFlashCmd& cmd) {
  if (cmd.ssid16Unsupported) {
    LogPrintf(ctx, ctx.log, "This BIOS Does Not Support 16bit SSID.\n");
    return false;
  }
  // Only images of the maker's own table format carry a boot message.
  const bool hasMessage = cmd.imageIsKelp;
  if (cmd.modifyBootMessage && !hasMessage) {
    LogPrintf(ctx, ctx.log, "Modify Boot Up Message Option Is Not Currently Availiable\n");
    LogPrintf(ctx, ctx.log, "For This Video BIOS.\n");
    return false;
  }
  // Only the texts that were asked for are measured: an unrequested one has no room to fit.
  const std::size_t p = std::strlen(cmd.newPartNumber), rp = cmd.partNumberFieldLength;
  const std::size_t m = std::strlen(cmd.newBootMessage), rm = cmd.bootMessageLength;
  const bool pn = cmd.modifyPartNumber != 0, msg = cmd.modifyBootMessage != 0;
  if (pn && msg && p > rp && m > rm) {
    LogPrintf(ctx, ctx.log, "Invaild BIOS Part Number & Boot Message Provided.\n");
    LogPrintf(ctx, ctx.log, "Length of BIOS Part Number & Boot Message TOO Long.\n");
    return false;
  }
  if (pn && (hasMessage ? p + 1 > rp : p > rp)) {
    LogPrintf(ctx, ctx.log, "Invaild BIOS Part Number Provided.\n");
    LogPrintf(ctx, ctx.log, "Length of BIOS Part Number TOO Long.\n");
    return false;
  }
  if (msg && m + 1 > rm) {
    LogPrintf(ctx, ctx.log, "Invaild BIOS Boot Message Provided.\n");
    LogPrintf(ctx, ctx.log, "Length of BIOS Boot Message TOO Long.\n");
    return false;
  }
  return true;
}

}  // namespace

int ParseModifyFile(CommandContext& ctx, flash::TextStream& stream) {
  CFlashCmd& cmd = *ctx.cmd;
  cmd.modifySsid = cmd.modifySvid = cmd.modifyPartNumber = cmd.modifyBootMessage = 0;
  cmd.newSsidValue = cmd.newSvidValue = 0;
  cmd.newPartNumber[0] = cmd.newBootMessage[0] = '\0';
  if (!ctx.tokenReader) ctx.tokenReader = std::make_unique<flash::TokenReader>();
  flash::TokenReader& reader = *ctx.tokenReader;
  reader.SetSeparators("()");
  Lines lines(reader, stream);
  int result = 0;
  int entry = 1;
  std::string word;
  while (lines.NextEntry(word)) {
    const KeyInfo* info = nullptr;
    for (const KeyInfo& k : kKeys) {
      if (StartsWithNoCase(word.c_str(), k.name)) {
        info = &k;
        break;
      }
    }
    if (!info) {
      // The rest of the line is read as further entries.
      LogPrintf(ctx, ctx.log, "Invalid entry provided, Line %d.\n", entry);
      result = 1;
      ++entry;
      continue;
    }
    const char* rest = word.c_str() + std::strlen(info->name);
    Outcome outcome;
    switch (info->key) {
      case Key::kSsid:
        outcome = ParseId(lines, rest, &cmd.newSsidValue);
        break;
      case Key::kSvid:
        outcome = ParseId(lines, rest, &cmd.newSvidValue);
        break;
      case Key::kPartNumber:
        outcome = ParseText(lines, rest, cmd.newPartNumber);
        break;
      default:
        outcome = ParseText(lines, rest, cmd.newBootMessage);
        break;
    }
    if (outcome == Outcome::kValid) {
      RequestFlag(cmd, info->key) = 1;
    } else if (outcome == Outcome::kInvalid) {
      LogPrintf(ctx, ctx.log, info->invalid, entry);
      RequestFlag(cmd, info->key) = 0;
      result = 1;
    }
    // One line holds one keyword entry; what follows it on the line belongs to it.
    lines.SkipRestOfLine();
    ++entry;
  }
  return result;
}

int ParseModifyFile(CommandContext& ctx, std::FILE* file) {
  flash::FileTextStream stream(file);
  return ParseModifyFile(ctx, stream);
}

int CmdModifyIds(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if (count < 1 || !ctx.cmd || !ParseAdapterNumber(params[0], &number)) return kResultUsage;
  const bool program = count >= 2;
  // SSID in the high half, SVID in the low half, all eight digits given.
  std::uint32_t requested = 0;
  if (program && !ParseHexDigits(params[1], 8, 8, &requested)) return kResultUsage;
  CFlashCmd& cmd = *ctx.cmd;
  std::uint32_t ids = requested;
  cmd.state = kResultFailed;
  int state = kResultOk;
  for (bool more = true; more;) {
    state = ProgramSubsystemIds(cmd, number, ids, program);
    switch (state) {
      case kResultOk:
        more = false;
        break;
      case kResultErase:
        LogPrintf(ctx, ctx.log, "Flash type: %s\n", cmd.adapters[number].flashName);
        LogPrintf(ctx, ctx.log, "old ROM ssid = %08X\n", ids);
        LogPrintf(ctx, ctx.log, "new ROM ssid = %08X\n", requested);
        break;
      case kResultNotErased:
        Finish(cmd, number, state);
        LogPrintf(ctx, ctx.log, "ROM not erased\n");
        return state;
      case kResultWrite:
        break;
      case kResultInvalidImage:
        Finish(cmd, number, state);
        PrintNotFound(ctx, cmd);
        return state;
      case kResultFailed:
        PrintWriteFailure(ctx, *cmd.flash, false);
        more = false;
        break;
      case kResultSignatureFailed:
        return RefuseUnsigned(ctx, cmd, number, state);
      default:
        Finish(cmd, number, state);
        ReportResult(ctx, ctx.log, state);
        return state;
    }
  }
  if (program) {
    PrintCounts(ctx, cmd, state);
  } else {
    LogPrintf(ctx, ctx.log, "Flash type: %s\n", cmd.adapters[number].flashName);
    LogPrintf(ctx, ctx.log, "ROM ssid = %08X\n", ids);
  }
  return Finish(cmd, number, state);
}

int CmdModifyBios(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if (count < 2 || !ctx.cmd || !ParseAdapterNumber(params[0], &number)) return kResultUsage;
  CFlashCmd& cmd = *ctx.cmd;
  cmd.state = kResultFailed;
  // Read whole before it is parsed, and never more than an image: a device or a pipe would
  // feed the parser for ever, and no file of a few entries comes near that size.
  std::string text;
  if (platform::ReadRegularFile(params[1], kImageBufferBytes, text) != platform::FileRead::kRead) {
    LogPrintf(ctx, ctx.log, "File %s not found.\n", params[1]);
    return kResultNoInput;
  }
  flash::StringTextStream stream(std::move(text));
  const int invalid = ParseModifyFile(ctx, stream);
  const bool ssid = cmd.modifySsid != 0, svid = cmd.modifySvid != 0;
  if (invalid || !(ssid || svid || cmd.modifyPartNumber || cmd.modifyBootMessage))
    return cmd.state = kResultFailed;

  const std::uint32_t requested = ssid && svid
                                      ? std::uint32_t{cmd.newSsidValue} << 16 | cmd.newSvidValue
                                  : ssid ? std::uint32_t{cmd.newSsidValue} << 16
                                  : svid ? std::uint32_t{cmd.newSvidValue}
                                         : 0;
  std::uint32_t ids = requested;
  cmd.lengthsAccepted = 0;
  cmd.partNumberFieldLength = cmd.bootMessageLength = 0;
  cmd.state = kResultFailed;
  int state = kResultOk;
  for (bool more = true; more;) {
    state = ProgramModifiedImage(cmd, number, ids);
    switch (state) {
      case kResultOk:
        more = false;
        break;
      case kResultErase:
        LogPrintf(ctx, ctx.log, "Flash type: %s\n", cmd.adapters[number].flashName);
        if (ssid && svid) {
          LogPrintf(ctx, ctx.log, "Old ROM ssid = %08X\n", ids);
          LogPrintf(ctx, ctx.log, "New ROM ssid = %08X\n", requested);
        } else if (ssid) {
          LogPrintf(ctx, ctx.log, "Old ROM ssid = %04X\n", ids >> 16);
          LogPrintf(ctx, ctx.log, "New ROM ssid = %04X\n", requested >> 16);
        } else if (svid) {
          LogPrintf(ctx, ctx.log, "Old ROM svid = %04X\n", ids & 0xFFFF);
          LogPrintf(ctx, ctx.log, "New ROM svid = %04X\n", requested & 0xFFFF);
        }
        if (cmd.modifyPartNumber) {
          LogPrintf(ctx, ctx.log, "Old P/N: %s\n", cmd.imagePartNumber);
          LogPrintf(ctx, ctx.log, "New P/N: %s\n", cmd.newPartNumber);
        }
        if (cmd.modifyBootMessage && cmd.imageIsKelp) {
          LogPrintf(ctx, ctx.log, "Old ROM Boot Up Message = %s\n", cmd.oldBootMessage);
          LogPrintf(ctx, ctx.log, "New ROM Boot Up Message = %s\n", cmd.newBootMessage);
        }
        break;
      case kResultConfirm:
        cmd.lengthsAccepted = LengthsFit(ctx, cmd) ? 1 : 0;
        break;
      case kResultNotErased:
        Finish(cmd, number, state);
        LogPrintf(ctx, ctx.log, "ROM not erased--\n");
        return state;
      case kResultWrite:
        break;
      case kResultInvalidImage:
        Finish(cmd, number, state);
        PrintNotFound(ctx, cmd);
        return state;
      case kResultCannotModify:
        LogPrintf(ctx, ctx.log, "%X/%Xh bytes programmed\n", unsigned(cmd.progress),
                  unsigned(cmd.workLength));
        return Finish(cmd, number, kResultFailed);
      case kResultFailed:
        PrintWriteFailure(ctx, *cmd.flash, false);
        more = false;
        break;
      case kResultSignatureFailed:
        return RefuseUnsigned(ctx, cmd, number, state);
      default:
        Finish(cmd, number, state);
        ReportResult(ctx, ctx.log, state);
        return state;
    }
  }
  PrintCounts(ctx, cmd, state);
  return Finish(cmd, number, state);
}

}  // namespace flashcmd
