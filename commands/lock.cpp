// The status-register commands: read and write the status byte, the HDCP lock, locking and
// unlocking the ROM, the lock check and the quad-enable bit. Each works on one adapter and
// prints a short result; their rows have no usage text.
//
// "-lockrom" writes 0xFC (every block-protect bit and the status-register write disable), while
// "-checklock" looks for the HDCP pattern that "-lockhdcp" writes ((status AND 0x8C) = 0x84).
// A ROM locked with "-lockrom" therefore reads as "SW protection fail (0xFC)" in the check
// (0xFC AND 0x8C is 0x8C): the check tells whether the HDCP lock is in place and holds, not
// whether the ROM is write-protected at all.
#include <cctype>

#include "adapter/flash_cmd.h"
#include "commands/table.h"

namespace flashcmd {
namespace {

// Block-protect bits 0 and 1 exist on every serial flash; a lock that took sets both.
constexpr std::uint8_t kLockedBits = 0x0C;
// Block-protect bits 0 to 3: any of them left set keeps part of the ROM write-protected.
constexpr std::uint8_t kProtectBits = 0x3C;
constexpr std::uint8_t kQuadEnable = 0x02;

bool OneAdapter(int count, char** params, std::uint8_t& number, bool exact) {
  if (exact ? count != 1 : count < 1) return false;
  return ParseAdapterNumber(params[0], &number);
}

bool ParseStatusByte(const char* text, std::uint8_t& value) {
  if (!text || !std::isxdigit(static_cast<unsigned char>(text[0])) ||
      !std::isxdigit(static_cast<unsigned char>(text[1])) || text[2] != '\0')
    return false;
  auto digit = [](char c) {
    return std::isdigit(static_cast<unsigned char>(c))
               ? c - '0'
               : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
  };
  value = static_cast<std::uint8_t>(digit(text[0]) * 16 + digit(text[1]));
  return true;
}

// The common end of the one-line commands: 0 and 26 have their own line, the rest is the
// dispatcher's usual message.
int Outcome(CommandContext& ctx, int result, const char* ok, const char* failed) {
  if (result == kResultOk) {
    LogPrintf(ctx, ctx.log, "%s", ok);
  } else if (result == kResultFailed) {
    LogPrintf(ctx, ctx.log, "%s", failed);
  } else {
    ReportResult(ctx, ctx.log, result);
  }
  return result;
}

// Lock and unlock are judged by the status read back after the write: a chip that refused the
// write (WP# asserted, a write that never happened) must not be reported as locked or unlocked,
// the board updater relies on these lines. A failed write or read-back counts as a failure too.
int StatusChange(CommandContext& ctx, int result, bool took, const char* ok, const char* failed) {
  if (result == kResultReadFailed || (result == kResultOk && !took)) result = kResultFailed;
  return Outcome(ctx, result, ok, failed);
}

}  // namespace

int CmdReadStatus(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if (!OneAdapter(count, params, number, false)) return kResultUsage;
  std::uint8_t status = 0;
  const int result = ReadRomStatus(*ctx.cmd, number, status);
  if (result == kResultOk) {
    LogPrintf(ctx, ctx.log, "%02xh\n", status);
    return result;
  }
  return Outcome(ctx, result, "", "Fail\n");
}

int CmdWriteStatus(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  std::uint8_t value = 0;
  if (count != 2 || !ParseAdapterNumber(params[0], &number) || !ParseStatusByte(params[1], value))
    return kResultUsage;
  return Outcome(ctx, WriteRomStatus(*ctx.cmd, number, value), "Ok\n", "Fail\n");
}

int CmdLockHdcp(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if (!OneAdapter(count, params, number, true)) return kResultUsage;
  return Outcome(ctx, LockHdcp(*ctx.cmd, number), "Ok\n", "Fail\n");
}

int CmdLockRom(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if (!OneAdapter(count, params, number, true)) return kResultUsage;
  std::uint8_t status = 0xFF;
  const int result = LockRom(*ctx.cmd, number, &status);
  return StatusChange(ctx, result, (status & kLockedBits) == kLockedBits, "ROM Locked\n",
                      "ROM Lock Failed\n");
}

int CmdUnlockRom(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if (!OneAdapter(count, params, number, true)) return kResultUsage;
  std::uint8_t status = 0xFF;
  const int result = UnlockRom(*ctx.cmd, number, &status);
  return StatusChange(ctx, result, (status & kProtectBits) == 0, "ROM Unlocked\n",
                      "ROM Unlock Failed\n");
}

int CmdCheckLock(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if (!OneAdapter(count, params, number, true)) return kResultUsage;
  std::uint8_t status = 0;
  const int result = CheckRomLock(*ctx.cmd, number, status);
  switch (result) {
    case kResultOk:
      LogPrintf(ctx, ctx.log, "Pass (0x%02X)\n", status);
      break;
    case kResultNotLocked:
      LogPrintf(ctx, ctx.log, "SW protection fail (0x%02X)\n", status);
      break;
    case kResultLockNotHeld:
      LogPrintf(ctx, ctx.log, "HW protection fail (0x%02X)\n", status);
      break;
    default:
      ReportResult(ctx, ctx.log, result);
      break;
  }
  return result;
}

int CmdEnableQuad(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  LogPrintf(ctx, ctx.log, "Enabling Quad Mode....\n");
  std::uint8_t number = 0;
  if (!OneAdapter(count, params, number, false)) return kResultUsage;
  CFlashCmd& cmd = *ctx.cmd;
  std::uint8_t quad = 0;
  int result = CFlashCmd_ReadQuadSR(cmd, number, quad);
  if (result != kResultOk) return Outcome(ctx, result, "", "Fail\n");
  LogPrintf(ctx, ctx.log, "Status read back from RDSR: %02xh\n", quad);
  if (quad & kQuadEnable) {
    LogPrintf(ctx, ctx.log, "QE bit already set.. status : %02xh\n", quad);
    return kResultOk;
  }
  LogPrintf(ctx, ctx.log, "status = %02x, QE bit set to 0.. Setting the bit....\n", quad);
  // The write covers both status registers: the first one is sent back as it stands, so that
  // setting the quad bit does not clear the ROM's block protection on the way.
  std::uint8_t status[2] = {0, kQuadEnable};
  result = ReadRomStatus(cmd, number, status[0]);
  if (result != kResultOk) return Outcome(ctx, result, "", "Fail\n");
  LogPrintf(ctx, ctx.log, "Status to be sent  status[0] = %02x, status[1] = %02x\n", status[0],
            status[1]);
  result =
      CFlashCmd_WriteQuadSR(cmd, number, std::uint64_t(status[0]) | std::uint64_t(status[1]) << 8);
  return Outcome(ctx, result, "Pass\n", "Fail\n");
}

}  // namespace flashcmd
