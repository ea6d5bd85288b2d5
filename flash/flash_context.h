#pragma once
// The flash context: everything known about the selected PCI device and its ROM, the option
// values of the command line, the ROM type table in use, and the members through which every
// ROM operation and hardware access runs. One per adapter-operations object.
//
// Calling order: CFlash::Init once; per adapter CFlash_SelectDevice, CFlash::OpenAccess, the
// operations, CFlash::CloseAccess; CFlash::Deinit at the end.
#include <array>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "flash/hardware_ops.h"
#include "flash/spi_part.h"
#include "flash/type_table.h"
#include "platform/memory_view.h"
#include "platform/printf_format.h"

namespace flash {

class TextStream;
class CGenSPI;
class CTolmSerial;

constexpr size_t kRomBufferBytes = 1u << 20;
constexpr size_t kListCapacity = 32;
constexpr size_t kNameCapacity = 127;  // characters kept of a name
constexpr size_t kStringPoolBytes = 16384;

// Error codes of the last operation.
constexpr int32_t kErrorNone = 0;
constexpr int32_t kErrorFailed = 1;
constexpr int32_t kErrorCannotWrite = 14;
constexpr int32_t kErrorNoAperture = 17;

// romBase value of a device without a ROM aperture.
constexpr uint64_t kNoRomAperture = 1;

struct InitEntry {
  uint32_t reg = 0;
  uint32_t saved = 0;  // read at open
  uint32_t initAnd = 0, initOr = 0;
  uint32_t closeAnd = 0, closeOr = 0;  // closeAnd 0: nothing to do at close
};

struct WriteEntry {
  uint32_t reg = 0;
  uint32_t andMask = 0, orValue = 0;
};

template <class T>
struct FixedList {
  uint8_t count = 0;
  std::array<T, kListCapacity> entries{};
  bool Add(const T& e) {
    if (count >= kListCapacity) return false;
    entries[count++] = e;
    return true;
  }
  void Clear() { count = 0; }
  const T* begin() const { return entries.data(); }
  const T* end() const { return entries.data() + count; }
  T* begin() { return entries.data(); }
  T* end() { return entries.data() + count; }
};

class CFlash {
 public:
  CFlash();
  ~CFlash();
  CFlash(const CFlash&) = delete;
  CFlash& operator=(const CFlash&) = delete;

  // Defaults, members, back-ends and the type table (the text form when a stream is given).
  static void Init(CFlash& ctx, TextStream* stream = nullptr);
  static void Deinit(CFlash& ctx);

  static bool OpenAccess(CFlash& ctx);
  static bool DetectType(CFlash& ctx);
  // `bufferLength`: the bytes of `buffer` (none is read past them); unused without a buffer.
  static uint64_t BIOSSize(CFlash& ctx, uint64_t offset, const uint8_t* buffer,
                           uint64_t bufferLength);
  static uint64_t BulkErase(CFlash& ctx);
  static uint64_t Read(CFlash& ctx, uint64_t offset, uint64_t length, uint8_t* dest);
  static uint64_t Write(CFlash& ctx, uint64_t offset, uint64_t length, const uint8_t* source);
  static bool WriteSwitch(CFlash& ctx, bool enable);
  static bool BIOSCheck(CFlash& ctx, uint64_t offset, uint64_t length, const uint8_t* buffer);
  static bool CloseAccess(CFlash& ctx);
  static uint64_t GetRomSize(const CFlash& ctx) { return ctx.romSize; }
  static void SetRomSize(CFlash& ctx, uint64_t size) { ctx.romSize = size; }
  static bool RunOpenHook(CFlash& ctx, const TableWord* subTable);
  static bool RunCloseHook(CFlash& ctx);

  // The hardware members.
  uint32_t ReadRegister(uint32_t offset) { return ops_->ReadRegister(*this, offset); }
  uint32_t WriteRegister(uint32_t offset, uint32_t value) {
    return ops_->WriteRegister(*this, offset, value);
  }
  uint8_t ReadRomByte(uint64_t offset) { return ops_->ReadRomByte(*this, offset); }
  uint64_t ReadRomBlock(uint64_t offset, uint64_t length, uint8_t* dest) {
    return ops_->ReadRomBlock(*this, offset, length, dest);
  }
  void WriteRomByte(uint64_t offset, uint8_t value) { ops_->WriteRomByte(*this, offset, value); }
  uint64_t WriteRomBlock(uint64_t offset, uint64_t length, const uint8_t* source) {
    return ops_->WriteRomBlock(*this, offset, length, source);
  }
  uint64_t RomWindowBytes() { return ops_->RomWindowBytes(*this); }
  uint64_t ReadLegacyRom(uint64_t offset, uint64_t length, uint8_t* dest) {
    return ops_->ReadLegacyRom(*this, offset, length, dest);
  }
  uint8_t ReadConfigByte(uint16_t offset) { return ops_->ReadConfigByte(*this, offset); }
  uint16_t ReadConfigWord(uint16_t offset) { return ops_->ReadConfigWord(*this, offset); }
  uint32_t ReadConfigDword(uint16_t offset) { return ops_->ReadConfigDword(*this, offset); }
  uint32_t ReadConfigBlock(uint16_t offset, uint32_t length, uint8_t* dest) {
    return ops_->ReadConfigBlock(*this, offset, length, dest);
  }
  // False when the write could not be carried out (no configuration path to the device).
  bool WriteConfigByte(uint16_t offset, uint8_t v) {
    return ops_->WriteConfigByte(*this, offset, v);
  }
  bool WriteConfigWord(uint16_t offset, uint16_t v) {
    return ops_->WriteConfigWord(*this, offset, v);
  }
  bool WriteConfigDword(uint16_t offset, uint32_t v) {
    return ops_->WriteConfigDword(*this, offset, v);
  }
  uint32_t GetTimeMs() { return ops_->GetTimeMs(*this); }

  void SetOps(std::unique_ptr<ImageOps> ops) { ops_ = std::move(ops); }

  // The ROM buffer (kRomBufferBytes, owned; released by Deinit).
  uint8_t* RomBuffer() { return romBuffer_.get(); }

  // Indirect register pair.
  uint32_t indexRegister = 0;
  uint32_t dataRegister = 0;

  uint8_t debugLevel = 0;
  std::string debugPath;

  uint8_t bus = 255, device = 255, function = 255;
  uint32_t savedRomBar = 0xFFFFFFFF;
  uint16_t savedCommand = 0xFFFF;
  // Apertures: the mapped view address (0 = not mapped; romBase kNoRomAperture = the device has
  // none), the physical address behind it, and the view through which it is accessed.
  uint64_t registerBase = 0;
  uint64_t registerPhysical = 0;
  uint64_t romBase = 0;
  uint64_t romPhysical = 0;
  // The ROM base register value the ROM window was mapped at (0 = none).
  uint32_t mappedRomBar = 0;
  std::shared_ptr<platform::MemoryView> registerWindow;
  std::shared_ptr<platform::MemoryView> romWindow;

  std::string asicName;
  uint32_t asicClass = 0;
  uint16_t deviceId = 0;
  uint8_t revisionId = 0;
  uint16_t vendorId = 0;
  uint16_t subsystemId = 0;
  uint16_t subsystemVendorId = 0;
  uint16_t strapRegister = 0;
  uint32_t strapShift = 0;
  uint32_t strapMask = 0;
  uint32_t strapValue = 0xFFFFFFFF;
  uint32_t romType = TYPE_UNKNOWN;
  std::string romTypeName = "unknown";
  uint64_t romSize = 0;
  uint16_t parallelId = 0;
  std::string parallelName;
  const SpiPartRow* spiPart = nullptr;
  std::string spiPartName;
  const TableWord* subTable = nullptr;
  uint64_t sectorSize = 0;
  uint64_t eraseSize = 0;
  uint8_t eraseAll = 0;
  int32_t error = 0;
  // Where the last write went wrong: the address, the byte written and the byte read back (the
  // serial back-end also keeps a status byte in errorAddress when write enable did not set).
  uint64_t errorAddress = 0;
  uint32_t errorWritten = 0, errorRead = 0;

  // The parsed text table and the storage of its texts.
  const TableWord* typeTable = nullptr;
  std::array<TableWord, kTableWords> parsedTable{};
  std::array<char, kStringPoolBytes> stringPool{};

  FixedList<InitEntry> commonInit, parallelInit, serialInit;
  FixedList<WriteEntry> writeEnable, writeDisable;

  uint8_t lastOk = 0;
  uint8_t useParsedTable = 0;
  uint8_t accessOpen = 0;
  uint8_t deviceSelected = 0;
  uint8_t typeFromStrap = 0;
  uint8_t verifyAfterWrite = 1;
  uint8_t softwareSpi = 0;
  uint8_t noAperture = 1;
  uint8_t serialI2c = 1;
  uint8_t hardwareHooks = 0;
  int32_t pageDelayMs = 1;
  int32_t retried = 0;
  int32_t retryLimit = 1;
  uint8_t alignRegister = 0;
  uint32_t excludedClassCount = 1;
  std::array<uint32_t, kListCapacity> excludedClasses{8};
  const TableWord* asicEntries = nullptr;
  uint8_t parallelChip = 0;
  std::array<SpiPartRow, kMaxSpiParts> spiParts{};
  uint32_t spiPartCount = 0;
  uint32_t preserveCount = 0;
  std::array<uint32_t, kListCapacity> preserveOffsets{};
  std::array<uint8_t, kListCapacity> preserveMasks{};
  uint32_t resetPin = 0xFFFFFFFF;
  uint32_t programPin = 0xFFFFFFFF;
  uint8_t forceI2cMatch = 0;
  // A register offset one SPI engine keeps here for itself.
  uint32_t engineRegister = 0;
  std::array<uint32_t, kListCapacity> skipList{};
  uint64_t skipCount = 0;
  uint8_t retainOffset = 0;
  uint8_t quadMode = 0;
  uint8_t romHasImage = 0;
  uint16_t boardId = 0xFFFF;
  std::array<uint8_t, 4> boardSku{255, 0, 0, 0};

  // Sub-table id of the matched type-table entry (0 = none).
  uint64_t subTableId = 0;

 private:
  std::unique_ptr<ImageOps> ops_;
  std::unique_ptr<uint8_t[]> romBuffer_;
  bool holdsBackends_ = false;

  friend void AllocateRomBuffer(CFlash&);
  friend void ReleaseRomBuffer(CFlash&);
  friend struct ContextBackendRef;
};

// Debug output: appended to debugPath (one open and close per line) when debugLevel allows.
void DebugPrintf(CFlash& ctx, int level, const char* format, ...) ROMFORGE_PRINTF(3, 4);

// The SPI engine for ROM types 12 to 14, and the serial back-end for types 4, 5 and 7.
CGenSPI& SelectBackend(CFlash& ctx);
CTolmSerial& SelectSerialBackend(CFlash& ctx);
const TableWord* ActiveTypeTable(const CFlash& ctx);
void SetIndirectPair(CFlash& ctx, uint32_t indexRegister, uint32_t dataRegister);

// Selection and mapping (device_select.cpp).
bool CFlash_SelectDevice(CFlash& ctx, uint8_t bus, uint8_t device, uint8_t function,
                         uint8_t matchIndex);
bool MapRegisterBase(CFlash& ctx, uint8_t bus, uint8_t device, uint8_t function, bool map);

// Operations (rom_operations.cpp).
bool HasRomAperture(const CFlash& ctx);
uint8_t ReadStatus(CFlash& ctx);
bool WriteStatus(CFlash& ctx, uint8_t value);
uint8_t CFlash_ReadQuadStatusRegister(CFlash& ctx);
bool CFlash_WriteQuadStatusRegister(CFlash& ctx, uint16_t value);
uint32_t RomChecksum(CFlash& ctx, uint64_t offset, uint64_t length, const uint8_t* buffer);
uint8_t FirmwareStatus(CFlash& ctx);
uint16_t ReadFirmwareVersion(CFlash& ctx);
uint32_t ReadIndirect(CFlash& ctx, uint32_t reg);
void WriteIndirect(CFlash& ctx, uint32_t reg, uint32_t value);

// Type table text form and index (type_table_text.cpp, type_index.cpp).
void DumpTypeTable(CFlash& ctx, const TableWord* table);
bool ParseTypeTable(CFlash& ctx, TextStream& stream);
void BuildTypeIndex(CFlash& ctx);

}  // namespace flash
