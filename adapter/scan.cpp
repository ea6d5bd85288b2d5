// The adapter list: which PCI functions are graphics adapters the engine knows, what their ROMs
// hold, and making one of them the flash context's selected device.
#include <algorithm>
#include <cstring>

#include "adapter/flash_cmd.h"
#include "hwaccess/hwaccess.h"
#include "image/varint.h"

namespace flashcmd {
namespace {

using flash::CFlash;

constexpr std::uint16_t kMakerVendorId = 0x1002;
constexpr std::uint32_t kFirmwareClass = 6;
constexpr std::size_t kFirmwareHeaderBytes = 512;
constexpr std::uint64_t kTestBytes = 1024;

// At most `maxChars` characters of `text`, cut to the field, always terminated.
void CopyField(char* field, std::size_t capacity, const char* text, std::size_t maxChars) {
  const std::size_t n = std::min({std::strlen(text), maxChars, capacity - 1});
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// The serial engines report the part they found; the other types are named by the table.
const std::string& FlashName(const CFlash& ctx) {
  return ctx.romType >= 12 && ctx.romType <= 23 ? ctx.spiPartName : ctx.romTypeName;
}

// The scan's and the selection's lines go to the debug output in verbose mode only.
#define SCAN_DEBUG(cmd, ...)                                             \
  do {                                                                   \
    if ((cmd).verbose) flash::DebugPrintf(*(cmd).flash, 1, __VA_ARGS__); \
  } while (0)

bool AllBytes(const std::uint8_t* bytes, std::uint64_t n, std::uint8_t value) {
  return std::all_of(bytes, bytes + n, [value](std::uint8_t b) { return b == value; });
}

// Reads at most the work buffer; the count read.
std::uint64_t ReadWork(CFlashCmd& cmd, std::uint64_t length) {
  length = std::min<std::uint64_t>(length, kWorkBytes);
  return CFlash::Read(*cmd.flash, 0, length, cmd.work.get());
}

void TestAdapterRom(CFlashCmd& cmd, AdapterRecord& record) {
  CFlash& ctx = *cmd.flash;
  std::uint8_t* work = cmd.work.get();
  std::uint64_t testLength = std::min<std::uint64_t>(kTestBytes, CFlash::GetRomSize(ctx));
  if (ctx.asicClass == kFirmwareClass) {
    const std::uint64_t got = ReadWork(cmd, kFirmwareHeaderBytes);
    if (got >= 2 && work[0] == 0xAA && work[1] == 0x55) {
      std::uint64_t size = 0;
      if (WalkFirmwareHeader(work, got, size, record.partNumber, sizeof record.partNumber))
        CFlash::SetRomSize(ctx, size);
      record.SetRomSize(CFlash::GetRomSize(ctx));
    }
    testLength = CFlash::GetRomSize(ctx) & 0xFFFF;
  }
  std::uint64_t got = ReadWork(cmd, testLength);
  testLength = std::min<std::uint64_t>(testLength, kWorkBytes);
  const std::uint32_t first = flash::RomChecksum(ctx, 0, got, work);
  SCAN_DEBUG(cmd, "  Checksum =   %08x\n", first);
  if (got < testLength) record.testResult = kResultFailed;
  // One repeat for every ROM type.
  got = ReadWork(cmd, testLength);
  if (got < testLength || flash::RomChecksum(ctx, 0, got, work) != first)
    record.testResult = kResultFailed;
  if (record.testResult == 0) {
    if (AllBytes(work, got, 0x00)) record.testResult = kResultZeroed;
    if (AllBytes(work, got, 0xFF)) record.testResult = kResultBlank;
  }
  if (record.testResult != 0 || ctx.asicClass == kFirmwareClass) return;

  SCAN_DEBUG(cmd, "  adapter test result is PASS\n");
  if (got >= 2 && work[0] == 0x55 && work[1] == 0xAA) {
    record.validBios = 1;
    SCAN_DEBUG(cmd, "  adapter valid_bios is TRUE\n");
  }
  FillRecordTexts(record, cmd, work, got);

  if (cmd.readChain) {
    const std::uint64_t whole = ReadWork(cmd, CFlash::GetRomSize(ctx));
    BuildImageChain(record.chain, work, whole);
    record.dumpText[0] = '\0';
    DumpImageInfo(work, whole, record.dumpText, sizeof record.dumpText);
  }
}

}  // namespace

bool WalkFirmwareHeader(const std::uint8_t* bytes, std::size_t length, std::uint64_t& romSize,
                        char* partNumber, std::size_t capacity) {
  length = std::min(length, kFirmwareHeaderBytes);
  auto varint = [&](std::uint64_t at, std::uint32_t& size) -> std::uint32_t {
    if (at >= length) {
      size = 0;
      return 0;
    }
    size = VarIntLength(bytes + at, length - at);
    return DecodeVarInt(bytes + at, length - at);
  };
  std::uint64_t p = 5, previous = 0;
  while (previous < p) {
    previous = p;
    p += 2;
    std::uint32_t tagSize = 0, lengthSize = 0, valueSize = 0;
    const std::uint32_t tag = varint(p, tagSize);
    if (tagSize == 0) return false;
    const std::uint32_t field = varint(p + tagSize, lengthSize);
    if (lengthSize == 0) return false;
    if (tag == 1) {
      std::uint64_t at = p + tagSize + lengthSize;
      const std::uint32_t blocks = varint(at, valueSize);
      if (valueSize == 0) return false;
      at += valueSize + 4;
      // Skip one text; the next one is the part number.
      while (at < length && bytes[at] != 0) ++at;
      ++at;
      if (at >= length) return false;
      romSize = std::uint64_t{blocks} * 128;
      std::size_t n = 0;
      while (at + n < length && bytes[at + n] != 0 && n < 63 && n + 1 < capacity) ++n;
      std::memcpy(partNumber, bytes + at, n);
      partNumber[n] = '\0';
      return true;
    }
    p = (p + tagSize + lengthSize + field) % kFirmwareHeaderBytes;
  }
  return false;
}

void FillRecordTexts(AdapterRecord& record, ImageParseState& state, const std::uint8_t* bytes,
                     std::size_t length) {
  char text[132];
  text[0] = '\0';
  ExtractBiosPartNumber(bytes, length, text, sizeof text - 1, false);
  CopyField(record.partNumber, sizeof record.partNumber, text, kImagePartNumberCut);
  text[0] = '\0';
  ExtractBiosDate(bytes, length, text, sizeof text);
  CopyField(record.date, sizeof record.date, text, kImageDateCut);
  text[0] = '\0';
  char version[64] = {};
  if (ExtractConfigFileName(state, bytes, length, text, sizeof text) == 0) {
    char config[64] = {};
    ParseBiosVersion(state, bytes, length, version, sizeof version, config, sizeof config);
    CopyField(record.configFile, sizeof record.configFile, config, sizeof config);
  } else {
    CopyField(record.configFile, sizeof record.configFile, text, sizeof text);
    ParseBiosVersion(state, bytes, length, version, sizeof version, nullptr, 0);
  }
  CopyField(record.version, sizeof record.version, version, sizeof version);
  text[0] = '\0';
  ExtractProductName(state, bytes, length, text, sizeof text);
  CopyField(record.productName, sizeof record.productName, text, sizeof text);
}

std::uint8_t ScanAdapters(CFlashCmd& cmd, std::uint8_t maxCount, bool identifyOnly, bool romTest) {
  CFlash& ctx = *cmd.flash;
  maxCount = std::clamp<std::uint8_t>(maxCount, 1, kMaxAdapters);
  // A selection consumes the one-shot flag; every adapter of the scan sees it as it was.
  const std::uint8_t forceI2cMatch = ctx.forceI2cMatch;
  cmd.adapterCount = 0;
  // Records beyond the new count must not show texts of an earlier scan.
  for (AdapterRecord& record : cmd.adapters) ClearAdapterRecord(record);
  for (unsigned bus = 0; bus < 256; ++bus) {
    for (std::uint8_t device = 0; device < 32; ++device) {
      std::uint8_t vendor[2] = {0xFF, 0xFF};
      if (ReadPciConfigBlock(std::uint8_t(bus), device, 0, 0, 2, vendor) < 2) continue;
      if ((vendor[0] | vendor[1] << 8) != kMakerVendorId) continue;
      if (!flash::CFlash_SelectDevice(ctx, std::uint8_t(bus), device, 0, 0)) continue;
      ctx.forceI2cMatch = forceI2cMatch;

      AdapterRecord& record = cmd.adapters[cmd.adapterCount];
      record.bus = std::uint8_t(bus);
      record.device = device;
      record.function = 0;
      record.instance = 0;
      record.deviceId = ctx.deviceId;
      record.vendorId = ctx.vendorId;
      record.subsystemId = ctx.subsystemId;
      record.subsystemVendorId = ctx.subsystemVendorId;
      CopyField(record.asicName, sizeof record.asicName, ctx.asicName.c_str(), 15);
      record.partNumber[0] = record.version[0] = record.productName[0] = record.date[0] = '\0';

      if (!identifyOnly) {
        if (!CFlash::OpenAccess(ctx)) SCAN_DEBUG(cmd, "  OpenAccess errmsg: %d\n", ctx.error);
        CopyField(record.flashName, sizeof record.flashName, FlashName(ctx).c_str(), 15);
        record.SetRomSize(CFlash::GetRomSize(ctx));
        record.romType = std::int32_t(ctx.romType);
        record.testResult = 0;
        record.firmwareVersion =
            ctx.romType == flash::TYPE_SII1930 ? flash::ReadFirmwareVersion(ctx) : 0xFFFF;
        if (romTest) TestAdapterRom(cmd, record);
        CFlash::CloseAccess(ctx);
      }
      if (++cmd.adapterCount >= maxCount) return cmd.adapterCount;
    }
  }
  return cmd.adapterCount;
}

bool SelectAdapter(CFlashCmd& cmd, std::uint8_t number) {
  if (number >= cmd.adapterCount) {
    ScanAdapters(cmd, std::uint8_t(number + 1), true, false);
    if (number >= cmd.adapterCount) return false;
  }
  CFlash& ctx = *cmd.flash;
  AdapterRecord& record = cmd.adapters[number];
  SCAN_DEBUG(cmd, "  adapter=%d, bn=%02X, dn=%02X, fn=%2X, dev=%02X, id=%04X\n", number, record.bus,
             record.device, record.function, record.instance, record.deviceId);
  flash::CFlash_SelectDevice(ctx, record.bus, record.device, record.function, record.instance);
  CFlash::OpenAccess(ctx);
  CopyField(record.flashName, sizeof record.flashName, FlashName(ctx).c_str(), 15);
  record.SetRomSize(CFlash::GetRomSize(ctx));
  record.romType = std::int32_t(ctx.romType);
  SCAN_DEBUG(cmd, "  rom_size = 0x%x\n", unsigned(record.RomSize()));
  return true;
}

}  // namespace flashcmd
