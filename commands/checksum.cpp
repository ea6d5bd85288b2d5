// The commands that read an adapter's ROM or an image file and report on it: checksums of a
// file, of the BIOS image and of a ROM range, saving the ROM, comparing it with a file, the ROM
// access test and the part-number comparison.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "adapter/flash_cmd.h"
#include "commands/input.h"
#include "commands/table.h"
#include "image/chain.h"
#include "image/info.h"
#include "platform/files.h"

namespace flashcmd {
namespace {

constexpr std::uint8_t kListAll = 20;

// A hexadecimal parameter: an optional "0x", then one to sixteen hex digits and nothing else.
// A word that is no number is refused, never read as 0.
bool ParseHex(const char* text, std::uint64_t& value) {
  value = 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (!*text || std::strlen(text) > 16) return false;
  for (const char* p = text; *p; ++p) {
    unsigned digit;
    if (*p >= '0' && *p <= '9')
      digit = unsigned(*p - '0');
    else if (*p >= 'a' && *p <= 'f')
      digit = unsigned(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F')
      digit = unsigned(*p - 'A' + 10);
    else
      return false;
    value = value << 4 | digit;
  }
  return true;
}

// The optional hex parameter at `index`: 0 when it is absent; false when it is there and bad.
bool OptionalHex(int count, char** params, int index, std::uint64_t& value) {
  value = 0;
  return index >= count || ParseHex(params[index], value);
}

// A result other than 0 and 26 ends the command with its message.
bool OperationRan(CommandContext& ctx, int result) {
  if (result == kResultOk || result == kResultFailed) return true;
  ReportResult(ctx, ctx.log, result);
  return false;
}

int CompareChecksums(CommandContext& ctx, std::uint16_t actual, std::uint16_t expected) {
  LogPrintf(ctx, ctx.log, "Expected Checksum = 0x%04X\n", expected);
  if (actual == expected) {
    LogPrintf(ctx, ctx.log, "Checksum match successful\n");
    return kResultOk;
  }
  LogPrintf(ctx, ctx.log, "Checksum mismatch\n");
  return kResultFailed;
}

// Shared by the BIOS and the ROM-range checksum: the line, then the comparison when asked for.
int ReportRomChecksum(CommandContext& ctx, int result, const char* line, bool compare,
                      std::uint16_t expected) {
  if (!OperationRan(ctx, result)) return result;
  const std::uint16_t actual = std::uint16_t(ctx.cmd->romChecksum);
  LogPrintf(ctx, ctx.log, line, actual);
  if (!compare) return kResultOk;
  CompareChecksums(ctx, actual, expected);
  return result;
}

}  // namespace

int CmdFileChecksum(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint64_t expected = 0;
  if (count < 1 || !OptionalHex(count, params, 1, expected)) return kResultUsage;
  InputRules rules;
  rules.embedded = false;
  rules.refuseEmpty = false;
  if (int r = LoadInputImage(ctx, params[0], rules)) return r;
  const std::uint8_t* image = ctx.imageBuffer.get();
  const std::size_t got = std::size_t(ctx.imageLength);
  // The header's length may claim more than the file holds: the sum covers the bytes read only.
  const std::size_t length = std::size_t(std::min<std::uint64_t>(RomImageLength(image, got), got));
  const flash::CFlash& fc = *ctx.cmd->flash;
  const std::uint16_t sum = std::uint16_t(
      ByteSumSkipping(image, length, true, fc.skipList.data(), std::size_t(fc.skipCount)));
  LogPrintf(ctx, ctx.log, "File Checksum = 0x%04X\n", sum);
  if (count < 2) return kResultOk;
  return CompareChecksums(ctx, sum, std::uint16_t(expected));
}

int CmdBiosChecksum(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  std::uint64_t expected = 0;
  if (count < 1 || !ParseAdapterNumber(params[0], &number) ||
      !OptionalHex(count, params, 1, expected))
    return kResultUsage;
  const int r = CheckBiosChecksum(*ctx.cmd, number, std::uint16_t(expected));
  return ReportRomChecksum(ctx, r, "BIOS Checksum = 0x%04X\n", count >= 2, std::uint16_t(expected));
}

int CmdRomChecksum(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  std::uint64_t length = 0, expected = 0;
  // The length counts bytes, in hex, as the usage line says; 0 stands for the first image.
  if (count < 1 || !ParseAdapterNumber(params[0], &number) ||
      !OptionalHex(count, params, 1, length) || !OptionalHex(count, params, 2, expected))
    return kResultUsage;
  const int r = ReadRomRange(*ctx.cmd, number, length, std::uint16_t(expected));
  return ReportRomChecksum(ctx, r, "ROM Checksum = 0x%04X\n", count >= 3, std::uint16_t(expected));
}

int CmdSave(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  std::uint64_t length = 0;
  // Hex bytes, as for the ROM checksum; 0 saves the whole ROM.
  if (count < 2 || !ParseAdapterNumber(params[0], &number) ||
      !OptionalHex(count, params, 2, length))
    return kResultUsage;
  CFlashCmd& cmd = *ctx.cmd;
  // The ROM is read first, so a failed read leaves no file behind.
  const int r = ReadRomHeader(cmd, number, length);
  if (r != kResultOk) {
    ReportResult(ctx, ctx.log, r);
    return r;
  }
  const char* fileName = params[1];
  // A file there is replaced only by a complete new one: the bytes go to a file beside it,
  // renamed over it once written, flushed to disk and closed. A failure removes that file and
  // leaves the old one as it was. What is no plain file (a device) is written in place.
  const bool replace = platform::IsPlainFileOrAbsent(fileName);
  std::string temp;
  std::FILE* f = replace ? platform::CreateFileBeside(fileName, temp) : std::fopen(fileName, "wb");
  if (!f) {
    LogPrintf(ctx, ctx.log, "Failed to open file %s\n", fileName);
    return kResultNoInput;
  }
  const std::size_t bytes = std::size_t(cmd.workLength);
  // A full disk shows at the write or only at the close, when the buffer goes out.
  bool written = std::fwrite(cmd.work.get(), 1, bytes, f) == bytes;
  if (replace) written = platform::FlushToDisk(f) && written;
  written = std::fclose(f) == 0 && written;
  if (replace && written) written = platform::MoveFileOver(temp, fileName);
  if (!written) {
    if (replace) std::remove(temp.c_str());
    LogPrintf(ctx, ctx.log, "Failed to write file %s\n", fileName);
    return kResultNoInput;
  }
  LogPrintf(ctx, ctx.log, "0x%X bytes saved, checksum = 0x%04X\n", unsigned(cmd.workLength),
            unsigned(std::uint16_t(cmd.romChecksum)));
  return kResultOk;
}

int CmdVerify(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if (count < 2 || !ParseAdapterNumber(params[0], &number)) return kResultUsage;
  InputRules rules;
  rules.refuseOversize = true;
  if (int r = LoadInputImage(ctx, params[1], rules)) return r;
  CFlashCmd& cmd = *ctx.cmd;
  int r = VerifyRom(cmd, number, ctx.imageBuffer.get(), ctx.imageLength);
  if (!OperationRan(ctx, r)) return r;
  // The ROM holds less than the file: its end was never compared, so the file is not there.
  if (r == kResultOk && cmd.verifyPosition < ctx.imageLength) r = kResultFailed;
  LogPrintf(ctx, ctx.log, "0x%X/0x%X bytes verified\n", unsigned(cmd.verifyPosition),
            unsigned(ctx.imageLength));
  return r;
}

int CmdTest(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if (count < 1 || !ParseAdapterNumber(params[0], &number)) return kResultUsage;
  const int r = TestRom(*ctx.cmd, number);
  if (r == kResultOk)
    LogPrintf(ctx, ctx.log, "Pass\n");
  else if (r == kResultFailed)
    LogPrintf(ctx, ctx.log, "Fail\n");
  else
    ReportResult(ctx, ctx.log, r);
  return r;
}

int CmdCheckPartNumber(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if (count != 2 || !ParseAdapterNumber(params[0], &number)) return kResultUsage;
  CFlashCmd& cmd = *ctx.cmd;
  if (number >= ScanAdapters(cmd, kListAll, false, true)) {
    ReportResult(ctx, ctx.log, kResultAdapterNotFound);
    return kResultAdapterNotFound;
  }
  const char* fileName = params[1];
  if (int r = LoadInputImage(ctx, fileName, InputRules{})) return r;
  ReadImageInfo(cmd, ctx.imageBuffer.get(), std::size_t(ctx.imageLength));
  const char* filePn = cmd.imageInfo.partNumber;
  if (!filePn[0]) {
    LogPrintf(ctx, ctx.log, "BIOS P/N not found in %s\n", fileName);
    return kResultFailed;
  }
  const char* romPn = cmd.adapters[number].partNumber;
  LogPrintf(ctx, ctx.log, "    Bios P/N in File %s is   :    %-15s\n", fileName, filePn);
  LogPrintf(ctx, ctx.log, "    Bios P/N on ROM is     :    %-15s\n", romPn);
  if (std::strcmp(filePn, romPn) == 0) {
    LogPrintf(ctx, ctx.log, "    ROM P/N and File P/N Comparison Passed\n");
    return kResultOk;
  }
  LogPrintf(ctx, ctx.log, "    ROM P/N and File P/N Comparison Failed\n");
  return kResultFailed;
}

}  // namespace flashcmd
