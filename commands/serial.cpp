// The serial-number commands: show or write the ISR block and the production serial-number
// block at the end of an adapter's ROM, and compare the stored serial number with a given one.
// A write programs a copy of the whole current ROM with the new block in place.
#include <cstring>

#include "adapter/flash_cmd.h"
#include "adapter/serial_blocks.h"
#include "commands/program.h"
#include "commands/table.h"

namespace flashcmd {
namespace {

constexpr std::size_t kSerialDigits = 2 * kSerialHalfDigits;
constexpr std::size_t kMaxNumberDigits = 10;

struct BlockTexts {
  const SerialBlockKind& kind;
  const char* notFound;
  const char* invalid;
  const char* shown;
  const char* setting;
};

// The numbers are unsigned on the ROM; printed unsigned, a large one does not turn negative.
const BlockTexts kIsrTexts{kIsrBlock, "ISR Data not found on adapter %d\n",
                           "ISR Data checksum not valid\n", "ISR Number: %05u-%04u\n",
                           "Setting ISR Number: %05u-%04u\n"};
const BlockTexts kSerialTexts{kSerialNumberBlock, "Production SN Data not found on adapter %d\n",
                              "SN Data checksum not valid\n",
                              "Production Serial Number: %06u%06u\n",
                              "Setting Production Serial Number: %06u%06u\n"};

// Decimal digits only, `minDigits` to `maxDigits` of them, within 32 bits.
bool ParseDecimal(const char* text, std::size_t minDigits, std::size_t maxDigits,
                  std::uint32_t& value) {
  const std::size_t n = std::strlen(text);
  if (n < minDigits || n > maxDigits) return false;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + std::uint64_t(text[i] - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  value = std::uint32_t(v);
  return true;
}

// Twelve digits, split into the two halves of six.
bool ParseSerialNumber(const char* text, std::uint32_t& first, std::uint32_t& second) {
  if (std::strlen(text) != kSerialDigits) return false;
  char half[kSerialHalfDigits + 1] = {};
  std::memcpy(half, text, kSerialHalfDigits);
  if (!ParseDecimal(half, kSerialHalfDigits, kSerialHalfDigits, first)) return false;
  return ParseDecimal(text + kSerialHalfDigits, kSerialHalfDigits, kSerialHalfDigits, second);
}

// Reads the whole ROM into the work buffer; the ROM size on success. The blocks sit at the
// ROM's end, so a read cut short (also at the work buffer's end) is a failed read.
int ReadWholeRom(CFlashCmd& cmd, std::uint8_t number, std::uint64_t& romSize) {
  if (int r = ReadRomHeader(cmd, number, 0)) return r;
  // The access is closed again: the size is the one the selection put in the adapter record.
  romSize = cmd.adapters[number].RomSize();
  return cmd.workLength < romSize ? kResultReadFailed : kResultOk;
}

// The stored block of the ROM just read: 0 with its numbers, else 26 after its message.
int FindBlock(CommandContext& ctx, const BlockTexts& texts, std::uint8_t number,
              std::uint64_t romSize, std::uint32_t& first, std::uint32_t& second) {
  std::uint64_t position = 0;
  const std::uint8_t* block = nullptr;
  if (SerialBlockPosition(texts.kind, romSize, position)) block = ctx.cmd->work.get() + position;
  if (!block || !SerialBlockPresent(texts.kind, block)) {
    LogPrintf(ctx, ctx.log, texts.notFound, number);
    return kResultFailed;
  }
  if (!SerialBlockValid(texts.kind, block)) {
    LogPrintf(ctx, ctx.log, "%s", texts.invalid);
    return kResultFailed;
  }
  SerialBlockNumbers(block, first, second);
  return kResultOk;
}

int ShowBlock(CommandContext& ctx, const BlockTexts& texts, std::uint8_t number) {
  std::uint64_t romSize = 0;
  if (int r = ReadWholeRom(*ctx.cmd, number, romSize)) {
    ReportResult(ctx, ctx.log, r);
    return r;
  }
  std::uint32_t first = 0, second = 0;
  if (int r = FindBlock(ctx, texts, number, romSize, first, second)) return r;
  LogPrintf(ctx, ctx.log, texts.shown, first, second);
  return kResultOk;
}

// The update's success lines are what the board updater restarts the machine on: they stand
// only for a sequence that ended well with the bytes compared, never after a verify failure.
void FinalReport(CommandContext& ctx, int state) {
  CFlashCmd& cmd = *ctx.cmd;
  LogPrintf(ctx, ctx.log, "%X/%Xh bytes programmed\n", unsigned(cmd.progress),
            unsigned(cmd.workLength));
  if (state == kResultOk && cmd.flash->verifyAfterWrite && cmd.progress == cmd.workLength) {
    LogPrintf(ctx, ctx.log, "%X/%Xh bytes verified\n", unsigned(cmd.verifyPosition),
              unsigned(cmd.workLength));
    LogPrintf(ctx, ctx.log, "\nRestart System To Complete VBIOS Update.\n");
  }
}

int EndLocked(CFlashCmd& cmd, std::uint8_t number, int state) {
  LockRom(cmd, number);
  return state;
}

// Puts `block` into a copy of the current ROM and programs the whole ROM with it.
int WriteBlock(CommandContext& ctx, const BlockTexts& texts, std::uint8_t number,
               std::uint32_t first, std::uint32_t second) {
  CFlashCmd& cmd = *ctx.cmd;
  std::uint8_t block[kSerialBlockMaxBytes];
  BuildSerialBlock(texts.kind, first, second, block);

  // Nothing is unlocked or written unless the whole ROM was read and the block fits it: the
  // rewrite covers every byte of the ROM, so a copy with unread bytes would destroy them.
  std::uint64_t romSize = 0;
  int result = ReadWholeRom(cmd, number, romSize);
  std::uint64_t position = 0;
  if (result == kResultOk && !SerialBlockPosition(texts.kind, romSize, position))
    result = kResultFlashNotDetected;
  if (result == kResultOk && romSize > kImageBufferBytes) result = kResultReadFailed;
  if (result != kResultOk) {
    ReportResult(ctx, ctx.log, result);
    return result;
  }
  std::uint8_t* image = ctx.imageBuffer.get();
  std::memcpy(image, cmd.work.get(), std::size_t(romSize));
  ctx.imageLength = romSize;
  std::memcpy(image + position, block, texts.kind.length);
  // A ROM without an option-ROM image has no legacy checksum to keep right.
  const std::uint64_t legacy =
      IsOptionRom(image, std::size_t(romSize)) ? std::uint64_t(image[2]) * 512 : 0;
  if (legacy > position) {
    image[0x21] = 0;
    std::uint8_t sum = 0;
    for (std::uint64_t i = 0; i < legacy && i < romSize; ++i) sum = std::uint8_t(sum + image[i]);
    image[0x21] = std::uint8_t(-sum);
  }

  cmd.force = 1;
  cmd.state = kResultFailed;
  for (;;) {
    const int state = ProgramImage(cmd, number, image, romSize);
    switch (state) {
      case kResultErase:
        LogPrintf(ctx, ctx.log, texts.setting, first, second);
        break;
      case kResultNotErased:
        if (!cmd.suppress) LogPrintf(ctx, ctx.log, "ROM not erased\n");
        if (!RetryFromErase(ctx, cmd)) return state;
        break;
      case kResultWrite:
      case kResultMemSettingChecked:
      case kResultSsidChecked:
      case kResultPartNumberChecked:
      case kResultSignatureOk:
        break;
      case kResultMemSettingDiffers:
        LogPrintf(ctx, ctx.log, "Mem setting mismatched\n");
        return EndLocked(cmd, number, state);
      case kResultSsidDiffers:
        LogPrintf(ctx, ctx.log, "SSID mismatched\n");
        return EndLocked(cmd, number, state);
      case kResultPartNumberDiffers:
        LogPrintf(ctx, ctx.log, "P/N mismatched\n");
        return EndLocked(cmd, number, state);
      case kResultSignatureFailed:
        LogPrintf(ctx, ctx.log, "BIOS authentication signature mismatched\n");
        return EndLocked(cmd, number, state);
      case kResultFailed:
        if (!cmd.suppress) PrintWriteFailure(ctx, *cmd.flash, true);
        if (RetryFromErase(ctx, cmd)) break;
        FinalReport(ctx, state);
        return EndLocked(cmd, number, state);
      case kResultOk:
        FinalReport(ctx, state);
        return EndLocked(cmd, number, state);
      default:
        ReportResult(ctx, ctx.log, state);
        return EndLocked(cmd, number, state);
    }
  }
}

}  // namespace

int CmdIsr(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if ((count != 1 && count != 3) || !ParseAdapterNumber(params[0], &number)) return kResultUsage;
  if (count == 1) return ShowBlock(ctx, kIsrTexts, number);
  std::uint32_t build = 0, board = 0;
  if (!ParseDecimal(params[1], 1, kMaxNumberDigits, build) ||
      !ParseDecimal(params[2], 1, kMaxNumberDigits, board))
    return kResultUsage;
  return WriteBlock(ctx, kIsrTexts, number, build, board);
}

int CmdProductionSn(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if ((count != 1 && count != 2) || !ParseAdapterNumber(params[0], &number)) return kResultUsage;
  if (count == 1) return ShowBlock(ctx, kSerialTexts, number);
  std::uint32_t first = 0, second = 0;
  if (!ParseSerialNumber(params[1], first, second)) return kResultUsage;
  return WriteBlock(ctx, kSerialTexts, number, first, second);
}

int CmdCheckProductionSn(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  std::uint32_t first = 0, second = 0;
  if (count != 2 || !ParseAdapterNumber(params[0], &number) ||
      !ParseSerialNumber(params[1], first, second))
    return kResultUsage;
  std::uint64_t romSize = 0;
  if (int r = ReadWholeRom(*ctx.cmd, number, romSize)) {
    // Only the adapter's absence has a message here; a failed read ends quietly.
    if (r == kResultAdapterNotFound) ReportResult(ctx, ctx.log, r);
    return r;
  }
  std::uint32_t storedFirst = 0, storedSecond = 0;
  if (int r = FindBlock(ctx, kSerialTexts, number, romSize, storedFirst, storedSecond)) return r;
  const bool same = storedFirst == first && storedSecond == second;
  LogPrintf(ctx, ctx.log,
            same ? "Production Serial Number on Rom %06u%06u matched input Production Serial "
                   "Number %06u%06u\n"
                 : "Production Serial Number on Rom %06u%06u did not matched input Production "
                   "Serial Number %06u%06u\n",
            storedFirst, storedSecond, first, second);
  return same ? kResultOk : kResultFailed;
}

}  // namespace flashcmd
