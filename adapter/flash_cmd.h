#pragma once
// The adapter-operations object: the one way from the command layer and the dialog program's
// pages to the graphics adapters. It owns the flash context, the list of detected adapters, the
// option flags that steer the operations, a 1 MiB work buffer into which ROM contents are read,
// and the state through which the program engines and their callers take turns.
//
// Every operation takes an adapter number, selects it, does its work through the flash context
// and returns an engine result (also kept in `state` by the program engines and TestRom).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "flash/flash_context.h"
#include "image/chain.h"
#include "image/dump.h"
#include "image/info.h"

namespace flashcmd {

// Engine results. 1 and 9 belong to the command layer.
enum EngineResult : std::int32_t {
  kResultOk = 0,
  kResultAdapterNotFound = 2,
  kResultFlashNotDetected = 3,
  kResultAlreadyProgrammed = 4,
  kResultErase = 5,
  kResultConfirm = 6,
  kResultNotErased = 7,
  kResultWrite = 8,
  kResultReadFailed = 10,
  kResultFirmwarePath = 11,
  kResultFirmwareChunk = 12,
  kResultFirmwareCheck = 14,
  kResultFirmwareDone = 15,
  kResultMemSettingDiffers = 18,
  kResultMemSettingChecked = 19,
  kResultSsidDiffers = 20,
  kResultSsidChecked = 21,
  kResultPartNumberDiffers = 22,
  kResultPartNumberChecked = 23,
  kResultInvalidImage = 24,
  kResultCannotModify = 25,
  kResultFailed = 26,
  kResultBlank = 27,
  kResultZeroed = 28,
  kResultNotLocked = 29,
  kResultLockNotHeld = 30,
  kResultSignatureOk = 33,
  kResultSignatureFailed = 34,
  kResultBoardRejected = 35,
};

constexpr std::size_t kWorkBytes = 0x100000;
constexpr std::uint8_t kMaxAdapters = 20;

struct AdapterRecord {
  std::uint8_t bus = 0, device = 0, function = 0;
  std::uint8_t instance = 0;
  std::uint16_t firmwareVersion = 0xFFFF;
  char asicName[16] = {};
  std::uint16_t vendorId = 0, deviceId = 0, subsystemId = 0, subsystemVendorId = 0;
  std::int32_t romType = 0;
  std::uint8_t validBios = 0;
  char flashName[16] = {};
  char partNumber[64] = {};
  char productName[128] = {};
  char version[64] = {};
  char date[64] = {};
  char configFile[67] = {};
  std::int32_t testResult = 0;
  ImageChain chain;
  char dumpText[2048] = {};

  const ImageChain& Chain() const { return chain; }
  std::uint64_t RomSize() const { return chain.RomSize(); }
  void SetRomSize(std::uint64_t size) { chain.SetRomSize(size); }
};

void ClearAdapterRecord(AdapterRecord& record);

// Writes to standard output; the default text sink of the object.
class StdoutSink : public TextSink {
 public:
  void Append(const char* text) override;
};

class CFlashCmd : public ImageParseState {
 public:
  CFlashCmd();
  ~CFlashCmd();
  CFlashCmd(const CFlashCmd&) = delete;
  CFlashCmd& operator=(const CFlashCmd&) = delete;

  static void Init(CFlashCmd& cmd, flash::TextStream* source = nullptr);
  static void Destroy(CFlashCmd& cmd);

  flash::CFlash* flash = nullptr;
  std::uint8_t makerMode = 0;
  std::uint8_t checkTrust = 0;
  std::uint8_t keepIsrSerial = 0;
  std::uint8_t keepProductionSerial = 0;
  std::uint8_t verbose = 0;
  std::uint8_t force = 1;
  std::uint8_t forceSst = 0, forceSt = 0, forceAtmel = 0;
  std::uint8_t newBios = 0;
  std::uint8_t suppress = 0;
  std::uint8_t excludeMemTrain = 0;
  std::uint8_t imageValid = 0;
  std::uint8_t romValid = 0;
  std::uint8_t readChain = 0;
  std::uint8_t lengthsAccepted = 0;
  std::uint8_t romIsKelp = 0;
  // imageIsKelp, imageRomHeader and imageInfo come from ImageParseState.
  std::uint8_t settingsPreserved = 0;
  std::uint16_t oldMemSetting = 0, newMemSetting = 0;
  std::uint16_t ssid16Unsupported = 0;
  std::uint16_t oldSsid = 0, newSsid = 0;
  std::uint32_t partNumberFieldLength = 0;
  std::uint32_t bootMessageLength = 0;
  std::uint64_t lastWriteCount = 0;
  std::uint64_t imageOptionRomLength = 0;
  std::uint64_t romOptionRomLength = 0;
  std::int32_t state = 0;
  char romPartNumber[64] = {};
  char imagePartNumber[64] = {};
  char oldBootMessage[132] = {};
  std::uint8_t adapterCount = 0;
  AdapterRecord adapters[kMaxAdapters];
  std::unique_ptr<std::uint8_t[]> work;
  std::uint64_t workLength = 0;
  std::uint64_t progress = 0;
  std::uint64_t verifyPosition = 0;
  std::uint32_t romChecksum = 0, imageChecksum = 0;
  std::uint8_t modifySsid = 0, modifySvid = 0, modifyPartNumber = 0, modifyBootMessage = 0;
  std::uint16_t newSsidValue = 0, newSvidValue = 0;
  char newPartNumber[128] = {};
  char newBootMessage[128] = {};
  std::uint8_t checkAlreadyProgrammed = 1;
  std::uint8_t checkMemSetting = 1;
  std::uint8_t checkSsid = 1;
  std::uint8_t checkPartNumber = 1;
  std::uint16_t selectDeviceId = 0xFFFF, selectSsid = 0xFFFF, selectSvid = 0xFFFF;
  char selectPartNumbers[10][64] = {};
  std::uint32_t selectPartNumberCount = 0;
  std::uint16_t retries = 0;
  // The modify engine's new texts fit their fields (with a terminator); else it refuses.
  std::uint8_t textsFit = 1;
  // The block the "-retain_offset" option keeps across programming: read from the ROM once by
  // the image engine's start step (retainedRead then 1) and merged into every write of the
  // command, retries included, so that a half-rewritten ROM is never its source.
  std::uint8_t retained[256] = {};
  std::uint8_t retainedRead = 0;
  // The ROM size the image engine's start step read the whole ROM with; the erase step refuses
  // to go on with another one.
  std::uint64_t sequenceRomSize = 0;
  // The image engine's erase step found the image larger than the ROM: its result 7 is final,
  // a retry could only fail the same way.
  std::uint8_t imageExceedsRom = 0;

  // Where the engines' own lines go; the command layer sets its log here.
  TextSink* out = &stdoutSink_;

 private:
  StdoutSink stdoutSink_;
};

// printf-style line to the object's text sink.
void Print(CFlashCmd& cmd, const char* format, ...) ROMFORGE_PRINTF(2, 3);

// The adapter list (adapter_scan.cpp).
std::uint8_t ScanAdapters(CFlashCmd& cmd, std::uint8_t maxCount, bool identifyOnly, bool romTest);
bool SelectAdapter(CFlashCmd& cmd, std::uint8_t number);

// What the scan takes from the bytes it read of one ROM. The chip-firmware header of class 6
// ROMs (first word 0x55AA): true when its record of tag 1 was found, with the ROM size it gives
// and the part number.
bool WalkFirmwareHeader(const std::uint8_t* bytes, std::size_t length, std::uint64_t& romSize,
                        char* partNumber, std::size_t capacity);
// The record's texts from the first bytes of a VBIOS (each cut to its field).
void FillRecordTexts(AdapterRecord& record, ImageParseState& state, const std::uint8_t* bytes,
                     std::size_t length);

// Per-adapter ROM operations (rom_ops.cpp). The reads whose bytes are saved or summed (the
// BIOS checksum, the ROM range and the ROM read) refuse a range larger than the work buffer
// with 10 after a line naming both sizes; VerifyRom compares the buffer's first megabyte.
int CheckBiosChecksum(CFlashCmd& cmd, std::uint8_t number, std::uint16_t expected);
int ReadRomRange(CFlashCmd& cmd, std::uint8_t number, std::uint64_t length, std::uint16_t expected);
int ReadRomHeader(CFlashCmd& cmd, std::uint8_t number, std::uint64_t length);
int VerifyRom(CFlashCmd& cmd, std::uint8_t number, const std::uint8_t* buffer,
              std::uint64_t length);
int TestRom(CFlashCmd& cmd, std::uint8_t number);
int ReadRomStatus(CFlashCmd& cmd, std::uint8_t number, std::uint8_t& status);
int WriteRomStatus(CFlashCmd& cmd, std::uint8_t number, std::uint8_t status);
// The status write's result, else the read-back's; the status read back goes to `status`.
int LockRom(CFlashCmd& cmd, std::uint8_t number, std::uint8_t* status = nullptr);
int UnlockRom(CFlashCmd& cmd, std::uint8_t number, std::uint8_t* status = nullptr);
int LockHdcp(CFlashCmd& cmd, std::uint8_t number);
int CheckRomLock(CFlashCmd& cmd, std::uint8_t number, std::uint8_t& status);
int CFlashCmd_ReadQuadSR(CFlashCmd& cmd, std::uint8_t number, std::uint8_t& status);
int CFlashCmd_WriteQuadSR(CFlashCmd& cmd, std::uint8_t number, std::uint64_t value);

// Status-register values.
constexpr std::uint8_t kStatusUnlocked = 0x00;
constexpr std::uint8_t kStatusLocked = 0xFC;
constexpr std::uint8_t kStatusHdcpLock = 0x84;
inline bool StatusShowsLock(std::uint8_t status) {
  return (status & 0x8C) == 0x84;
}

// The program engines (program_image.cpp, program_ids.cpp): one step per call. In the
// firmware path `image` holds the whole firmware from flash address 0: a chunk step sends
// `length` bytes from `progress` on, and the check step sums the first `progress` bytes of the
// `length` it is given, so the caller passes the firmware's length there.
int ProgramImage(CFlashCmd& cmd, std::uint8_t number, std::uint8_t* image, std::uint64_t length);
int ProgramSubsystemIds(CFlashCmd& cmd, std::uint8_t number, std::uint32_t& ids, bool program);
int ProgramModifiedImage(CFlashCmd& cmd, std::uint8_t number, std::uint32_t& ids);

// Helpers of the engines (program_support.cpp).
bool CheckImageForBoard(CFlashCmd& cmd, const std::uint8_t* image, std::size_t imageLength,
                        std::uint64_t romBytes);
bool PatchStrapBits(CFlashCmd& cmd, std::uint16_t deviceId, std::uint8_t* image,
                    std::size_t length);
// Byte 0x21 (and the "KELP" 32-bit checksum) so that the first `legacyLength` bytes are
// consistent again after the engines changed them.
void FixImageChecksums(std::uint8_t* image, std::size_t length, std::uint64_t legacyLength);
void OverrideSerialRomType(CFlashCmd& cmd);

}  // namespace flashcmd
