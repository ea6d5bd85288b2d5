// The program commands: "-p" writes an image file into one adapter's ROM, "-pa" into every
// adapter that passes the filters. The handler prepares the image (the memory-training table and
// the serial-number blocks kept from the ROM), drives the program sequence one step at a time and
// prints what each step found. The board updater looks for the restart line, so it is printed
// only when the ROM was written and read back equal.
#include "commands/program.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "adapter/serial_blocks.h"
#include "commands/firmware_data.h"
#include "commands/table.h"
#include "platform/files.h"

namespace flashcmd {
namespace {

using flash::CFlash;

constexpr std::uint64_t kFirmwareChunkBytes = 1024;
constexpr std::uint32_t kPinUnset = 0xFFFFFFFF;

std::uint8_t* ImageBuffer(CommandContext& ctx) {
  if (!ctx.imageBuffer) ctx.imageBuffer = std::make_unique<std::uint8_t[]>(kImageBufferBytes);
  return ctx.imageBuffer.get();
}

// The image into the context's image buffer: the command line's embedded data in packaged mode,
// else the file. 0, or 9 with its line. A file the buffer cannot hold whole is refused: cut, it
// would be programmed as a shorter image.
int LoadImage(CommandContext& ctx, const char* file, bool* fromFile) {
  std::uint8_t* buffer = ImageBuffer(ctx);
  ctx.imageLength = 0;
  *fromFile = false;
  if (ctx.embeddedData && ctx.embeddedLength != 0) {
    if (ctx.embeddedLength > kImageBufferBytes) {
      LogPrintf(ctx, ctx.log, "File %s too large.\n", file);
      return kResultNoInput;
    }
    std::memcpy(buffer, ctx.embeddedData, std::size_t(ctx.embeddedLength));
    ctx.imageLength = ctx.embeddedLength;
    return kResultOk;
  }
  std::FILE* f = platform::OpenRegularFile(file);
  if (!f) {
    LogPrintf(ctx, ctx.log, "File %s not found.\n", file);
    return kResultNoInput;
  }
  const std::size_t n = std::fread(buffer, 1, kImageBufferBytes, f);
  const bool more = n == kImageBufferBytes && std::fgetc(f) != EOF;
  std::fclose(f);
  if (more) {
    LogPrintf(ctx, ctx.log, "File %s too large.\n", file);
    return kResultNoInput;
  }
  // An empty file holds no image: it is told as such rather than as a missing file.
  if (n == 0) {
    LogPrintf(ctx, ctx.log, "Invalid PC BIOS image\n");
    return kResultNoInput;
  }
  ctx.imageLength = n;
  *fromFile = true;
  return kResultOk;
}

// Where an image keeps its memory-training table, each offset read from the one before.
struct TrainingTable {
  std::uint64_t header = 0, masterTable = 0, table = 0, size = 0;
  bool usable = false;  // every offset set and the table inside the first image and the bytes
};

TrainingTable FindTrainingTable(const std::uint8_t* bytes, std::size_t length) {
  TrainingTable t;
  t.header = ImageU16(bytes, length, 0x48);
  t.masterTable = ImageU16(bytes, length, t.header + 0x20);
  t.table = ImageU16(bytes, length, t.masterTable + 0x3E);
  t.size = ImageU16(bytes, length, t.table);
  const std::size_t limit =
      std::min<std::size_t>(length, std::size_t(RomImageLength(bytes, length)));
  t.usable =
      t.header != 0 && t.masterTable != 0 && t.table != 0 && ImageHas(limit, t.table, t.size);
  return t;
}

void PrintImageSums(CommandContext& ctx, const std::uint8_t* image, std::size_t length,
                    std::uint64_t header, bool after) {
  const unsigned size = unsigned(RomImageLength(image, length));
  const unsigned checksum = ImageU8(image, length, 0x21);
  const unsigned crc = ImageU32(image, length, ImageU16(image, length, header + 0x0E));
  if (after)
    LogPrintf(ctx, ctx.log, "New BIOS data after flash: size=%04x, checksum=%02x, crc=%08x\n", size,
              checksum, crc);
  else
    LogPrintf(ctx, ctx.log, "New BIOS data before flash: size=%04x, checksum=%02x, crc=%08x\n",
              size, checksum, crc);
}

// The ROM's memory-training table into the new image. 0, or the result that ends the command
// (before the unlock).
int CopyTrainingTable(CommandContext& ctx, CFlashCmd& cmd, std::uint8_t number) {
  std::uint8_t* image = ctx.imageBuffer.get();
  const std::size_t length = std::size_t(ctx.imageLength);
  if (int r = ReadRomHeader(cmd, number, length)) {
    ReportResult(ctx, ctx.log, r);
    return cmd.state = r;
  }
  const std::uint8_t* work = cmd.work.get();
  const std::size_t workLength = std::size_t(cmd.workLength);
  const TrainingTable rom = FindTrainingTable(work, workLength);
  const TrainingTable fresh = FindTrainingTable(image, length);
  LogPrintf(ctx, ctx.log, "ROM header offset (on-board BIOS): %04x\n", unsigned(rom.header));
  LogPrintf(ctx, ctx.log, "Master data table offset (on-board BIOS): %04x\n",
            unsigned(rom.masterTable));
  LogPrintf(ctx, ctx.log, "MemoryTrainingInfo offset (on-board BIOS): %04x\n", unsigned(rom.table));
  LogPrintf(ctx, ctx.log, "table size (on-board BIOS): %04x\n", unsigned(rom.size));
  LogPrintf(ctx, ctx.log, "ROM header offset (new BIOS): %04x\n", unsigned(fresh.header));
  LogPrintf(ctx, ctx.log, "Master data table offset (new BIOS): %04x\n",
            unsigned(fresh.masterTable));
  LogPrintf(ctx, ctx.log, "MemoryTrainingInfo offset (new BIOS): %04x\n", unsigned(fresh.table));
  LogPrintf(ctx, ctx.log, "table size (new BIOS): %04x\n", unsigned(fresh.size));
  // A table that is not there, or lies outside what was read, is refused as a mismatch: the copy
  // would take or overwrite bytes that are no table.
  if (rom.size != fresh.size || !rom.usable || !fresh.usable) {
    LogPrintf(ctx, ctx.log,
              "Error: Memory training table sizes of onboard BIOS and new BIOS do not match.  "
              "Abort.\n");
    return cmd.state = kResultFailed;
  }
  std::memcpy(image + fresh.table, work + rom.table, std::size_t(rom.size));
  LogPrintf(ctx, ctx.log, "Copying from onboard BIOS to new BIOS\n");
  PrintImageSums(ctx, image, length, fresh.header, false);
  FixImageChecksums(image, length, RomImageLength(image, length));
  PrintImageSums(ctx, image, length, fresh.header, true);
  return kResultOk;
}

// The ISR and serial-number blocks of the ROM into the new image, which then covers the whole
// ROM: `length` gets the size of the ROM that was read for them. 0, or the result that ends the
// command (before the unlock), with its line.
int KeepSerialBlocks(CommandContext& ctx, CFlashCmd& cmd, std::uint8_t number,
                     std::uint64_t& length) {
  length = ctx.imageLength;
  const int r =
      flashcmd::KeepSerialBlocks(cmd, number, ctx.imageBuffer.get(), length, kImageBufferBytes,
                                 cmd.keepIsrSerial, cmd.keepProductionSerial);
  if (r == kResultNotErased) {
    LogPrintf(ctx, ctx.log, "Can not flash a 0x%x length image into a 0x%x length rom!",
              unsigned(ctx.imageLength), unsigned(cmd.adapters[number].RomSize()));
    LogPrintf(ctx, ctx.log, "ROM not erased\n");
  } else if (r) {
    ReportResult(ctx, ctx.log, r);
  }
  return cmd.state = r;
}

void PrintComparison(CommandContext& ctx, CFlashCmd& cmd, std::uint8_t number) {
  const AdapterRecord& a = cmd.adapters[number];
  LogPrintf(ctx, ctx.log, "Old DeviceID: %X\n", unsigned(a.deviceId));
  LogPrintf(ctx, ctx.log, "New DeviceID: %X\n", unsigned(cmd.imageInfo.deviceId));
  LogPrintf(ctx, ctx.log, "Old Product Name: %15s\n", a.productName);
  LogPrintf(ctx, ctx.log, "New Product Name: %15s\n", cmd.imageInfo.productName);
  LogPrintf(ctx, ctx.log, "Old BIOS Version: %s\n", a.version);
  LogPrintf(ctx, ctx.log, "New BIOS Version: %s\n", cmd.imageInfo.version);
  LogPrintf(ctx, ctx.log, "Flash type: %s\n", a.flashName);
  if (cmd.settingsPreserved) LogPrintf(ctx, ctx.log, "Preserve ROM settings\n");
}

// The end after the unlock that the sequence did not close itself.
int EndLocked(CFlashCmd& cmd, std::uint8_t number, int state) {
  CFlash::CloseAccess(*cmd.flash);
  LockRom(cmd, number);
  return cmd.state = state;
}

// What was programmed and, only when the sequence finished and the ROM was read back equal to
// the image, the verified figure and the line the board updater takes as success.
void FinalReport(CommandContext& ctx, CFlashCmd& cmd, int state, std::uint64_t firmwareSize) {
  const char* restart = "\nRestart System To Complete VBIOS Update.\n";
  if (cmd.flash->romType == flash::TYPE_SII1930) {
    const bool done = flash::FirmwareStatus(*cmd.flash) != 0;
    bool verified = false;
    if (done) {
      LogPrintf(ctx, ctx.log, "\n%X bytes programmed\n", unsigned(cmd.progress));
    } else {
      LogPrintf(ctx, ctx.log, "Hardware CRC = %Xh , Software CRC = %Xh.\n", cmd.romChecksum,
                cmd.imageChecksum);
      verified = state == kResultOk && cmd.romChecksum == cmd.imageChecksum &&
                 firmwareSize == cmd.progress && firmwareSize != 0;
      if (verified)
        LogPrintf(ctx, ctx.log, "%X/%Xh Bytes Verified\n", unsigned(cmd.progress),
                  unsigned(firmwareSize));
    }
    if (state == kResultOk && (done || verified)) LogPrintf(ctx, ctx.log, "%s", restart);
    return;
  }
  LogPrintf(ctx, ctx.log, "%X/%Xh bytes programmed\n", unsigned(cmd.progress),
            unsigned(cmd.workLength));
  const bool compared = cmd.flash->verifyAfterWrite != 0 && cmd.workLength != 0 &&
                        cmd.progress == cmd.workLength && cmd.verifyPosition == cmd.workLength;
  if (state == kResultOk && compared) {
    LogPrintf(ctx, ctx.log, "%X/%Xh bytes verified\n", unsigned(cmd.verifyPosition),
              unsigned(cmd.workLength));
    LogPrintf(ctx, ctx.log, "%s", restart);
  }
}

// The SiI1930 firmware path's file: the program file at this command line's data in packaged
// mode, else the file named on the command line.
std::FILE* OpenFirmware(CommandContext& ctx, const char* file, std::string& name) {
  if (ctx.packaged && ctx.embeddedData && ctx.embeddedLength != 0) {
    name = ctx.programPath;
    std::FILE* f = platform::OpenRegularFile(name);
    const std::uint8_t* begin = ctx.packageImage.get();
    if (f && begin && ctx.embeddedData >= begin &&
        ctx.embeddedData < begin + ctx.packageImageLength) {
      std::fseek(f, long(ctx.embeddedData - begin), SEEK_SET);
    }
    return f;
  }
  LogPrintf(ctx, ctx.log, "Reading Firmware Data File.\n");
  name = file;
  return platform::OpenRegularFile(file);
}

void PrintPins(CommandContext& ctx, const CFlash& flash) {
  const bool reset = flash.resetPin != kPinUnset, program = flash.programPin != kPinUnset;
  if (reset && program)
    LogPrintf(ctx, ctx.log,
              "Using GPIO %d For SiI Reset Pin & GPIO %d For SiI Microcontroller Program Pin\n",
              int(flash.resetPin), int(flash.programPin));
  else if (reset)
    LogPrintf(ctx, ctx.log, "Using GPIO %d For SiI Reset Pin\n", int(flash.resetPin));
  else if (program)
    LogPrintf(ctx, ctx.log, "Using GPIO %d For SiI Microcontroller Program Pin\n",
              int(flash.programPin));
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The non-empty pieces of a part number between its dashes.
std::vector<std::string> Pieces(const char* text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (const char* p = text;; ++p) {
    if (*p == '-' || *p == '\0') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
      if (*p == '\0') break;
    } else {
      piece += *p;
    }
  }
  return pieces;
}

// A filter entry of three pieces matches the first three pieces of the adapter's part number,
// piece by piece ("*" matches any piece).
bool PatternMatches(const char* entry, const char* partNumber) {
  const std::vector<std::string> want = Pieces(entry);
  const std::vector<std::string> have = Pieces(partNumber);
  if (want.size() != 3 || have.size() < 3) return false;
  for (std::size_t i = 0; i < 3; ++i)
    if (want[i] != "*" && !EqualNoCase(want[i], have[i])) return false;
  return true;
}

}  // namespace

bool RetryFromErase(CommandContext& ctx, CFlashCmd& cmd) {
  // An image the ROM cannot hold fails every try alike (and the access is closed already).
  if (cmd.retries == 0 || cmd.imageExceedsRom) return false;
  --cmd.retries;
  if (!cmd.suppress)
    LogPrintf(ctx, ctx.log, "Auto retry after failure (%d retries remaining)...\n",
              int(cmd.retries));
  cmd.state = kResultErase;
  return true;
}

void PrintWriteFailure(CommandContext& ctx, const flash::CFlash& flash, bool programCommand) {
  const unsigned at = unsigned(flash.errorAddress);
  switch (flash.error) {
    case 5:
      LogPrintf(ctx, ctx.log, "ASIC not idle after write enable\n");
      break;
    case 6:
      LogPrintf(ctx, ctx.log, "ROM not idle after write enable\n");
      break;
    case 7:
      LogPrintf(ctx, ctx.log, "Write enable not set\n");
      break;
    case 8:
      LogPrintf(ctx, ctx.log, "ASIC not idle after write disable\n");
      break;
    case 9:
      LogPrintf(ctx, ctx.log, "ROM not idle after write disable\n");
      break;
    case 10:
      LogPrintf(ctx, ctx.log, "Write enable not reset\n");
      break;
    case 11:
      LogPrintf(ctx, ctx.log, "ASIC not idle after write at %05X\n", at);
      break;
    case 12:
      LogPrintf(ctx, ctx.log, "ROM not idle after write at %05X\n", at);
      break;
    case 13:
      LogPrintf(ctx, ctx.log, "Write fail at %05X\n", at);
      break;
    case 15:
      if (programCommand) {
        LogPrintf(ctx, ctx.log, "ROM erase failed on sector %X\n", at);
        break;
      }
      [[fallthrough]];
    default:
      LogPrintf(ctx, ctx.log, programCommand ? "\nWrite fail\n" : "Write fail\n");
      break;
  }
}

int CmdProgram(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  std::uint8_t number = 0;
  if (count < 2 || !ctx.cmd || !ParseAdapterNumber(params[0], &number)) return kResultUsage;
  CFlashCmd& cmd = *ctx.cmd;
  const char* file = params[1];
  bool fromFile = false;
  if (int r = LoadImage(ctx, file, &fromFile)) return r;
  std::uint8_t* image = ctx.imageBuffer.get();

  if (cmd.excludeMemTrain) {
    if (int r = CopyTrainingTable(ctx, cmd, number)) return r;
  }
  if (!SelectAdapter(cmd, number)) {
    ReportResult(ctx, ctx.log, kResultAdapterNotFound);
    return cmd.state = kResultAdapterNotFound;
  }
  CFlash::CloseAccess(*cmd.flash);
  std::uint64_t programLength = ctx.imageLength;
  if (cmd.keepIsrSerial || cmd.keepProductionSerial) {
    // As long as the ROM the blocks were read from: the length they were placed for.
    if (int r = KeepSerialBlocks(ctx, cmd, number, programLength)) return r;
  }

  UnlockRom(cmd, number);
  cmd.state = kResultFailed;
  std::uint8_t* data = image;
  std::uint64_t length = programLength;
  std::uint64_t firmwareSize = 0;
  std::uint32_t startMs = 0;
  bool firmwarePath = false;
  for (;;) {
    const int state = ProgramImage(cmd, number, data, length);
    switch (state) {
      case kResultErase:
        PrintComparison(ctx, cmd, number);
        continue;
      case kResultNotErased:
        if (!cmd.suppress) LogPrintf(ctx, ctx.log, "ROM not erased\n");
        if (!firmwarePath && RetryFromErase(ctx, cmd)) continue;
        // The sequence locked the ROM when it gave up.
        return cmd.state = state;
      case kResultWrite:
      case kResultFirmwareDone:
      case 16:
      case 17:
      case kResultSignatureOk:
        continue;
      case kResultFirmwarePath: {
        firmwarePath = true;
        std::string name;
        std::FILE* f = OpenFirmware(ctx, file, name);
        if (!f) {
          LogPrintf(ctx, ctx.log, "File %s not found.\n", name.c_str());
          return EndLocked(cmd, number, kResultNoInput);
        }
        firmwareSize = ParseFirmwareDataFile(ctx, f);
        std::fclose(f);
        firmwareSize = std::min<std::uint64_t>(firmwareSize, kImageBufferBytes);
        if (firmwareSize == 0) {
          LogPrintf(ctx, ctx.log, "Fail To Parse Firmware File %s.\n", name.c_str());
          return EndLocked(cmd, number, kResultFailed);
        }
        PrintPins(ctx, *cmd.flash);
        LogPrintf(ctx, ctx.log, "Firmware Update In Process.\n");
        startMs = cmd.flash->GetTimeMs();
        [[fallthrough]];
      }
      case kResultFirmwareChunk: {
        if (firmwareSize == 0) return EndLocked(cmd, number, kResultFailed);
        const std::uint64_t elapsed = (cmd.flash->GetTimeMs() - startMs) / 1000;
        const std::uint64_t sent = cmd.progress;
        const std::uint64_t percent = sent * 100 / firmwareSize;
        const unsigned long remaining =
            percent > 0 ? (unsigned long)(elapsed * 100 / percent - elapsed) : 999ul;
        LogPrintf(ctx, ctx.log,
                  "Completed %d%% Transferred %Xh of %Xh Bytes, Time Remaining %lu Seconds   \r",
                  int(percent), unsigned(sent), unsigned(firmwareSize), remaining);
        if (sent < firmwareSize) {
          // Each chunk goes to the firmware's own position; the sequence writes it at `progress`.
          data = image + sent;
          length = std::min(firmwareSize - sent, kFirmwareChunkBytes);
          cmd.state = kResultFirmwareChunk;
          continue;
        }
        if (flash::FirmwareStatus(*cmd.flash)) {
          cmd.state = kResultFirmwareDone;
          continue;
        }
        LogPrintf(ctx, ctx.log,
                  "\nPreforming Firmware CRC Check. This Will Take Approximately %d Seconds.\n",
                  int(firmwareSize / 1024 * 2 + 2));
        data = image;
        length = firmwareSize;
        cmd.state = kResultFirmwareCheck;
        continue;
      }
      case kResultMemSettingDiffers:
      case kResultMemSettingChecked:
        LogPrintf(ctx, ctx.log, "Old mem setting: %04X\n", unsigned(cmd.oldMemSetting));
        LogPrintf(ctx, ctx.log, "New mem setting: %04X\n", unsigned(cmd.newMemSetting));
        if (state == kResultMemSettingChecked) continue;
        LogPrintf(ctx, ctx.log, "Mem setting mismatched\n");
        return EndLocked(cmd, number, state);
      case kResultSsidDiffers:
      case kResultSsidChecked:
        LogPrintf(ctx, ctx.log, "Old SSID: %04X\n", unsigned(cmd.oldSsid));
        LogPrintf(ctx, ctx.log, "New SSID: %04X\n", unsigned(cmd.newSsid));
        if (state == kResultSsidChecked) continue;
        LogPrintf(ctx, ctx.log, "SSID mismatched\n");
        return EndLocked(cmd, number, state);
      case kResultPartNumberDiffers:
      case kResultPartNumberChecked:
        LogPrintf(ctx, ctx.log, "Old P/N: %s\n", cmd.romPartNumber);
        LogPrintf(ctx, ctx.log, "New P/N: %s\n", cmd.imagePartNumber);
        if (state == kResultPartNumberChecked) continue;
        LogPrintf(ctx, ctx.log, "P/N mismatched\n");
        return EndLocked(cmd, number, state);
      case kResultInvalidImage:
        LogPrintf(ctx, ctx.log, "Invalid PC BIOS image\n");
        return EndLocked(cmd, number, state);
      case kResultSignatureFailed:
        LogPrintf(ctx, ctx.log, "BIOS authentication signature mismatched\n");
        return EndLocked(cmd, number, state);
      case kResultFailed:
        if (!cmd.suppress) PrintWriteFailure(ctx, *cmd.flash, true);
        if (!firmwarePath && RetryFromErase(ctx, cmd)) continue;
        [[fallthrough]];
      case kResultOk:
        FinalReport(ctx, cmd, state, firmwareSize);
        return EndLocked(cmd, number, state);
      default:
        ReportResult(ctx, ctx.log, state);
        return EndLocked(cmd, number, state);
    }
  }
}

int CmdProgramAll(CommandContext& ctx, int count, char** params, const CommandTableRow* table) {
  if (count < 1 || !ctx.cmd) return kResultUsage;
  CFlashCmd& cmd = *ctx.cmd;
  char* file = params[0];
  bool fromFile = false;
  if (int r = LoadImage(ctx, file, &fromFile)) return r;
  if (fromFile) LogPrintf(ctx, ctx.log, "BIOS file: %s\n", file);

  const std::uint32_t listed = std::min<std::uint32_t>(cmd.selectPartNumberCount, 10);
  if (cmd.checkPartNumber && !cmd.force) {
    ReadImageInfo(cmd, ctx.imageBuffer.get(), std::size_t(ctx.imageLength));
    if (cmd.imageInfo.partNumber[0] == '\0') {
      LogPrintf(ctx, ctx.log, "BIOS P/N not found in %s\n", file);
      return kResultFailed;
    }
    LogPrintf(ctx, ctx.log, "update adapters with BIOS P/N %s",
              listed > 0 ? cmd.selectPartNumbers[0] : cmd.imageInfo.partNumber);
    for (std::uint32_t i = 1; i < listed; ++i)
      LogPrintf(ctx, ctx.log, " OR %s", cmd.selectPartNumbers[i]);
    LogPrintf(ctx, ctx.log, "\n");
  }
  if (cmd.selectDeviceId != 0xFFFF)
    LogPrintf(ctx, ctx.log, "update adapters with PCI device ID %04X\n",
              unsigned(cmd.selectDeviceId));
  if (cmd.selectSsid != 0xFFFF)
    LogPrintf(ctx, ctx.log, "update adapters with SSID %04X\n", unsigned(cmd.selectSsid));
  if (cmd.selectSvid != 0xFFFF)
    LogPrintf(ctx, ctx.log, "update adapters with SVID %04X\n", unsigned(cmd.selectSvid));

  ScanAdapters(cmd, kMaxAdapters, false, true);
  int state = kResultAdapterNotFound;
  // The result is the first failure: a later adapter that succeeds must not hide it from the
  // exit code and the error ID.
  int firstFailure = kResultOk;
  int updated = 0;
  const int adapters = cmd.adapterCount;
  for (int k = 0; k < adapters; ++k) {
    LogPrintf(ctx, ctx.log, "Programming adapter number: %d\n", k);
    const AdapterRecord& a = cmd.adapters[k];
    bool eligible = true;
    if (cmd.selectDeviceId != 0xFFFF) {
      const bool match = a.deviceId == cmd.selectDeviceId;
      LogPrintf(ctx, ctx.log,
                match
                    ? "\nFlashing adapter at BN=%02X DN=%02X FN=%02X ID=%04X (Dev ID matched)...\n"
                    : "\nFlashing adapter at BN=%02X DN=%02X FN=%02X ID=%04X (Dev ID not "
                      "matched)...\n",
                unsigned(a.bus), unsigned(a.device), unsigned(a.function), unsigned(a.deviceId));
      eligible = eligible && match;
    }
    if (cmd.selectSsid != 0xFFFF) {
      const bool match = a.subsystemId == cmd.selectSsid;
      LogPrintf(ctx, ctx.log,
                match
                    ? "\nFlashing adapter at BN=%02X DN=%02X FN=%02X SSID=%04X (SSID matched)...\n"
                    : "\nFlashing adapter at BN=%02X DN=%02X FN=%02X SSID=%04X (SSID not "
                      "matched)...\n",
                unsigned(a.bus), unsigned(a.device), unsigned(a.function), unsigned(a.subsystemId));
      eligible = eligible && match;
    }
    if (cmd.selectSvid != 0xFFFF) {
      const bool match = a.subsystemVendorId == cmd.selectSvid;
      LogPrintf(ctx, ctx.log,
                match ? "\nFlashing adapter at BN=%02X DN=%02X SVID=%04X (SVID matched)...\n"
                      : "\nFlashing adapter at BN=%02X DN=%02X SVID=%04X (SVID not matched)...\n",
                unsigned(a.bus), unsigned(a.device), unsigned(a.subsystemVendorId));
      eligible = eligible && match;
    }
    if (listed > 0) {
      bool match = false;
      for (std::uint32_t i = 0; i < listed && !match; ++i) {
        const char* entry = cmd.selectPartNumbers[i];
        if (std::strcmp(entry, a.partNumber) == 0) {
          LogPrintf(ctx, ctx.log,
                    "\nFlashing adapter at BN=%02X DN=%02X FN=%02X P/N=%s (BIOS P/N matched)...\n",
                    unsigned(a.bus), unsigned(a.device), unsigned(a.function), a.partNumber);
          match = true;
        } else {
          match = PatternMatches(entry, a.partNumber);
        }
      }
      if (!match) {
        LogPrintf(ctx, ctx.log,
                  "\nFlashing adapter at BN=%02X DN=%02X FN=%02X BIOS P/N=%s (BIOS P/N not "
                  "matched)...\n",
                  unsigned(a.bus), unsigned(a.device), unsigned(a.function), a.partNumber);
        eligible = false;
      }
    }
    if (!eligible) continue;
    char numberText[4];
    std::snprintf(numberText, sizeof numberText, "%d", k);
    char* words[2] = {numberText, file};
    state = CmdProgram(ctx, 2, words, table);
    if (state == kResultOk || state == kResultAlreadyProgrammed) {
      ++updated;
    } else {
      LogPrintf(ctx, ctx.log,
                "\nFailed to flash adapter number: %d, Continuing with next adapter\n", k);
      if (firstFailure == kResultOk) firstFailure = state;
    }
  }
  if (firstFailure != kResultOk) state = firstFailure;
  LogPrintf(ctx, ctx.log, "\n%d adapters updated\n", updated);
  if (updated == 0) ReportResult(ctx, ctx.log, state);
  return cmd.state = state;
}

}  // namespace flashcmd
