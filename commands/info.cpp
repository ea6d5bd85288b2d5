// The commands that report without writing anything: the adapter table, the details of each
// adapter, the description and the signature check of an image file, and the refused erase.
#include <algorithm>

#include "adapter/flash_cmd.h"
#include "commands/input.h"
#include "commands/table.h"
#include "flash/type_table.h"
#include "image/dump.h"
#include "image/signature.h"

namespace flashcmd {
namespace {

constexpr std::uint8_t kListAll = 20;
constexpr std::size_t kDumpTextBytes = 2048;

// The adapters a listing shows: [first, count). With a parameter that is the one adapter it
// names; 0 when they can be shown, else the result to return.
int ScanForListing(CommandContext& ctx, int count, char** params, std::uint8_t& first,
                   std::uint8_t& end) {
  CFlashCmd& cmd = *ctx.cmd;
  first = 0;
  std::uint8_t maxCount = kListAll;
  if (count > 0) {
    if (!ParseAdapterNumber(params[0], &first)) return kResultUsage;
    // Numbers beyond the list cannot be found; the count stays within the list's size.
    maxCount = std::uint8_t(std::min<int>(first + 1, kListAll));
  }
  end = ScanAdapters(cmd, maxCount, false, true);
  if (first >= end) {
    ReportResult(ctx, ctx.log, kResultAdapterNotFound);
    return kResultAdapterNotFound;
  }
  if (count > 0) end = std::uint8_t(first + 1);
  return kResultOk;
}

void PrintTableRow(CommandContext& ctx, std::uint8_t number, const AdapterRecord& r) {
  LogPrintf(ctx, ctx.log, "  %2d    %02X %02X %02X %04X %-15s %-14s", number, r.bus, r.device,
            r.function, r.deviceId, r.asicName, r.flashName);
  const unsigned romSize = unsigned(r.RomSize());
  if (romSize != 0 && r.romType != flash::TYPE_SII1930) {
    LogPrintf(ctx, ctx.log, " %7X ", romSize);
    switch (r.testResult) {
      case kResultOk:
        if (r.partNumber[0])
          LogPrintf(ctx, ctx.log, "pass %-15s\n", r.partNumber);
        else
          LogPrintf(ctx, ctx.log, "pass       -\n");
        break;
      case kResultBlank:
        LogPrintf(ctx, ctx.log, "ffff       -\n");
        break;
      case kResultZeroed:
        LogPrintf(ctx, ctx.log, "0000       -\n");
        break;
      default:
        LogPrintf(ctx, ctx.log, "fail       -\n");
        break;
    }
  } else if (r.romType == flash::TYPE_SII1930) {
    LogPrintf(ctx, ctx.log, " %7X   -        -\n", romSize);
  } else {
    LogPrintf(ctx, ctx.log, "    -      -        -\n");
  }
}

void PrintDetails(CommandContext& ctx, std::uint8_t number, const AdapterRecord& r) {
  // The PCI ID is the device ID over the vendor ID, as configuration dword 0 reads.
  LogPrintf(ctx, ctx.log, "Adapter %2d (BN=%02X, DN=%02X, FN=%02X, PCIID=%04X%04X, SSID=%08X)\n",
            number, r.bus, r.device, r.function, r.deviceId, r.vendorId, unsigned(r.subsystemId));
  LogPrintf(ctx, ctx.log, "    Asic Family     :  %-15s\n", r.asicName);
  LogPrintf(ctx, ctx.log, "    Flash Type         :  %-10s  (%2d KB)\n", r.flashName,
            int(r.RomSize() / 1024));
  if (r.RomSize() != 0 && r.romType != flash::TYPE_SII1930 && r.validBios) {
    LogPrintf(ctx, ctx.log, "    Product Name is :    %-15s\n", r.productName);
    LogPrintf(ctx, ctx.log, "    Bios Config File:  %-15s\n", r.configFile);
    if (r.partNumber[0])
      LogPrintf(ctx, ctx.log, "    Bios P/N is     :    %-15s\n", r.partNumber);
    else
      LogPrintf(ctx, ctx.log, "    Bios P/N        :  P/N Not Available\n");
    LogPrintf(ctx, ctx.log, "    Bios Version    :    %-15s\n", r.version);
    LogPrintf(ctx, ctx.log, "    Bios Date is    :    %-18s\n", r.date);
    LogPrintf(ctx, ctx.log, "%s", r.dumpText);
  } else if (r.romType == flash::TYPE_SII1930 && r.firmwareVersion != 0xFFFF) {
    const unsigned v = r.firmwareVersion;
    LogPrintf(ctx, ctx.log, "\tFirmware Version\t:  %X.%X\n", v >> 12, (v >> 8) & 0xF);
    LogPrintf(ctx, ctx.log, "\tFirmware Variant\t:  %X\n", (v >> 4) & 7);
  } else {
    LogPrintf(ctx, ctx.log, "\tNo VBIOS\n\n");
  }
}

}  // namespace

int CmdInfo(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t first = 0, end = 0;
  if (int r = ScanForListing(ctx, count, params, first, end)) return r;
  LogPrintf(
      ctx, ctx.log,
      "\nadapter bn dn fn dID       asic           flash      romsize test    bios p/n    \n");
  LogPrintf(ctx, ctx.log,
            "======= == == == ==== =============== ============== ======= ==== ==============\n");
  for (std::uint8_t n = first; n < end; ++n) PrintTableRow(ctx, n, ctx.cmd->adapters[n]);
  return kResultOk;
}

int CmdAdvancedInfo(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  CFlashCmd& cmd = *ctx.cmd;
  std::uint8_t first = 0, end = 0;
  cmd.readChain = 1;
  const int r = ScanForListing(ctx, count, params, first, end);
  // Only this scan reads whole ROMs; later ones (a package's next line) must not.
  cmd.readChain = 0;
  if (r) return r;
  for (std::uint8_t n = first; n < end; ++n) PrintDetails(ctx, n, cmd.adapters[n]);
  return kResultOk;
}

int CmdErase(CommandContext& ctx, int, char**, const CommandTableRow*) {
  LogPrintf(ctx, ctx.log, "ROM erase not supported\n");
  return kResultFailed;
}

int CmdBiosFileInfo(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  if (count != 1) return kResultUsage;
  if (int r = LoadInputImage(ctx, params[0], InputRules{})) return r;
  char text[kDumpTextBytes] = {};
  DumpImageInfo(ctx.imageBuffer.get(), std::size_t(ctx.imageLength), text, sizeof text);
  LogPrintf(ctx, ctx.log, "%s", text);
  return kResultOk;
}

int CmdRsa(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  if (count < 1) return kResultUsage;
  InputRules rules;
  rules.notFound = "File %s not found\n";
  if (int r = LoadInputImage(ctx, params[0], rules)) return r;
  LogSink out(ctx);
  ctx.cmd->state = VerifyImageSignature(ctx.imageBuffer.get(), ctx.imageLength, out);
  return ctx.cmd->state == kResultSignatureOk ? kResultOk : kResultFailed;
}

}  // namespace flashcmd
