#pragma once
// The ROM type table: tagged records laid end to end. Every record is a 64-bit kind word
// followed by a fixed number of 64-bit argument words; a text argument holds the address of a
// zero-terminated text that lives as long as the table. A table ends with an END record and is
// never longer than kTableBytes, the bound every lookup passes.
#include <cstddef>
#include <cstdint>

namespace flash {

using TableWord = uint64_t;

constexpr size_t kTableBytes = 65536;
constexpr size_t kTableWords = kTableBytes / sizeof(TableWord);

enum RecordKind : uint64_t {
  kEnd = 0,
  kFormat = 1,
  kTypeTable = 2,
  kTypeTableEntry = 3,
  kAsic = 4,
  kPinit = 5,
  kSinit = 6,
  kCinit = 7,
  kWrena = 8,
  kWrdis = 9,
  kParallel = 10,
  kDetPciRmw = 11,
  kDetPciCmp = 12,
  kDetRegRmw = 13,
  kDetRegCmp = 14,
  kPreserveTable = 15,
  kPreserveByte = 16,
  kDetRegSave = 17,
  kDetSi2cCfg = 18,
  kDetSi2cW1Cmp = 19,
  kDetSi2cW2Cmp = 20,
  kDetSi2cW3Cmp = 21,
  kI2cTable = 22,
  kI2cInfo = 23,
  kI2cWseq = 24,
  kI2cRseq = 25,
  kTypeTableEntry2 = 26,
  kSwspiTable = 27,
  kSwspiReg = 28,
  kSwspiBit = 29,
  kSwspiDelay = 30,
  kSpiCmdTable = 31,
  kSpiCmdCode = 32,
  kSpiCmdAddr = 33,
  kSpiCmdDummy = 34,
  kSpiCmdStatus = 35,
  kSpiCmdWp = 36,
  kSpiType = 37,
};
constexpr uint64_t kLastRecordKind = kSpiType;

// Results of the comparing detection records.
constexpr uint64_t DET_FAIL = 0;
constexpr uint64_t DET_PASS = 1;
constexpr uint64_t kDetInRangeGoOn = 2;  // out of range: no match; in range: next record

// ROM type codes.
enum RomType : uint32_t {
  TYPE_NOROM = 0,
  TYPE_NOFLASH = 1,
  TYPE_NOT_SUPPORT = 2,
  TYPE_PARALLEL = 3,
  TYPE_TOLM_AT25F = 4,
  TYPE_TOLM_STM25P = 5,
  TYPE_TOLM_ISSI = 6,
  TYPE_TOLM_SST = 7,
  TYPE_DOVI2C = 8,
  TYPE_UNKNOWN = 9,
  TYPE_SI2C = 10,
  TYPE_SII1930 = 11,
  TYPE_SWSPI = 12,
  TYPE_QUARNSPI = 13,
  TYPE_PELLAMSPI = 14,
};

// The types an SPI engine drives.
inline bool IsSpiType(uint32_t type) {
  return type >= TYPE_SWSPI && type <= TYPE_PELLAMSPI;
}
constexpr uint32_t kLastRomTypeCode = 21;
constexpr uint32_t kLastAsicClass = 30;

// The ten SPI commands of a command set, in record order.
enum SpiCommand : int {
  kSpiReadId = 0,
  kSpiChipErase,
  kSpiSectorErase,
  kSpiWriteEnable,
  kSpiWriteDisable,
  kSpiReadStatus,
  kSpiWriteStatus,
  kSpiEnableWriteStatus,
  kSpiRead,
  kSpiPageProgram,
  kSpiCommandCount
};

// Argument words of a kind; -1 for a kind that does not exist.
int RecordArgCount(uint64_t kind);

inline uint64_t KindOf(const TableWord* record) {
  return record[0];
}
inline uint64_t Arg(const TableWord* record, int index) {
  return record[1 + index];
}
inline const char* TextArg(const TableWord* record, int index) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(record[1 + index]));
}
inline TableWord TextWord(const char* text) {
  return static_cast<TableWord>(reinterpret_cast<uintptr_t>(text));
}
// The record after this one (the kind must exist).
inline const TableWord* NextRecord(const TableWord* record) {
  return record + 1 + RecordArgCount(KindOf(record));
}

// The first record of `kind` at or after `from` and before `end`, or nullptr. Never reads past
// `end` and gives up at END or an unknown kind.
const TableWord* FindTypeRecord(uint64_t kind, const TableWord* from, const TableWord* end);
// The first record of `kind` from `from` on whose first argument (a sub-table's id) is `id`.
const TableWord* FindTypeRecordWithId(uint64_t kind, uint64_t id, const TableWord* from,
                                      const TableWord* end);
// The table's lookup bound.
inline const TableWord* TableEnd(const TableWord* table) {
  return table + kTableWords;
}
// True when the whole record at `record` lies before `end` and its kind exists.
bool RecordFits(const TableWord* record, const TableWord* end);

// The built-in table (kTableWords words, zero after its END).
const TableWord* BuiltinTypeTable();

// Names used by the dump: ROM types padded to 16 characters, ASIC classes.
const char* RomTypeName(uint64_t type);
const char* AsicClassName(uint64_t asicClass);
// Keyword of the text form for a class, or nullptr where the text form has none.
const char* AsicClassKeyword(uint64_t asicClass);

}  // namespace flash
