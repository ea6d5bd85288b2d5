#include "flash/type_table.h"

#include <array>

namespace flash {
namespace {

constexpr std::array<int, kLastRecordKind + 1> kArgCounts = {
    0, 1, 1, 7, 7, 5,  5,  5, 3, 3, 4, 4, 5, 4,  5,  1,  2, 3, 8,
    5, 6, 7, 1, 5, 10, 10, 8, 1, 4, 8, 1, 1, 10, 10, 10, 4, 8, 8};

constexpr std::array<const char*, kLastRomTypeCode + 1> kRomTypeNames = {
    "TYPE_NOROM      ", "TYPE_NOFLASH    ", "TYPE_NOT_SUPPORT", "TYPE_PARALLEL   ",
    "TYPE_TOLM_AT25F ", "TYPE_TOLM_STM25P", "TYPE_TOLM_ISSI  ", "TYPE_TOLM_SST   ",
    "TYPE_DOVI2C     ", "TYPE_UNKNOWN    ", "TYPE_SI2C       ", "TYPE_SII1930    ",
    "TYPE_SWSPI      ", "TYPE_QUARNSPI   ", "TYPE_PELLAMSPI  ", "TYPE_PELLAM_S15 ",
    "TYPE_PELLAM_S16 ", "TYPE_PELLAM_S17 ", "TYPE_PELLAM_S18 ", "TYPE_PELLAM_S19 ",
    "TYPE_PELLAM_S20 ", "TYPE_PELLAM_S21 "};

constexpr std::array<const char*, kLastAsicClass + 1> kClassNames = {
    "CLASS_0",  "CLASS_1",  "CLASS_2",  "CLASS_3",  "CLASS_4",  "CLASS_5",  "CLASS_6",  "CLASS_7",
    "CLASS_8",  "CLASS_9",  "CLASS_10", "CLASS_11", "CLASS_12", "CLASS_13", "CLASS_14", "CLASS_15",
    "CLASS_16", "CLASS_17", "CLASS_18", "CLASS_19", "CLASS_20", "CLASS_21", "CLASS_22", "CLASS_23",
    "CLASS_24", "CLASS_25", "CLASS_26", "CLASS_27", "CLASS_28", "CLASS_29", "CLASS_30"};

}  // namespace

int RecordArgCount(uint64_t kind) {
  return kind <= kLastRecordKind ? kArgCounts[kind] : -1;
}

bool RecordFits(const TableWord* record, const TableWord* end) {
  if (record >= end) return false;
  int args = RecordArgCount(KindOf(record));
  return args >= 0 && end - record > args;
}

const TableWord* FindTypeRecord(uint64_t kind, const TableWord* from, const TableWord* end) {
  for (const TableWord* at = from; at && at < end;) {
    uint64_t here = KindOf(at);
    if (here == kEnd || here > kLastRecordKind) return nullptr;
    if (!RecordFits(at, end)) return nullptr;
    if (here == kind) return at;
    at = NextRecord(at);
  }
  return nullptr;
}

const TableWord* FindTypeRecordWithId(uint64_t kind, uint64_t id, const TableWord* from,
                                      const TableWord* end) {
  for (const TableWord* at = FindTypeRecord(kind, from, end); at;
       at = FindTypeRecord(kind, NextRecord(at), end))
    if (Arg(at, 0) == id) return at;
  return nullptr;
}

const char* RomTypeName(uint64_t type) {
  return type <= kLastRomTypeCode ? kRomTypeNames[type] : "TYPE_?          ";
}

const char* AsicClassName(uint64_t asicClass) {
  return asicClass <= kLastAsicClass ? kClassNames[asicClass] : "CLASS_?";
}

const char* AsicClassKeyword(uint64_t asicClass) {
  if (asicClass <= 12 || asicClass == 15) return kClassNames[asicClass];
  return nullptr;
}

}  // namespace flash
