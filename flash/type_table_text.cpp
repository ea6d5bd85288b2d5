// The type table's text form: the dump to the debug output and the reader.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "flash/flash_context.h"
#include "flash/token_reader.h"

namespace flash {
namespace {

unsigned U(const TableWord* r, int i) {
  return unsigned(Arg(r, i));
}
int D(const TableWord* r, int i) {
  return int(Arg(r, i));
}
const char* S(const TableWord* r, int i) {
  const char* t = TextArg(r, i);
  return t ? t : "";
}
const char* Result(const TableWord* r, int i) {
  switch (Arg(r, i)) {
    case DET_FAIL:
      return "DET_FAIL";
    case DET_PASS:
      return "DET_PASS";
    default:
      return "DET_NEXT";
  }
}

void DumpRecord(CFlash& ctx, const TableWord* r) {
  switch (KindOf(r)) {
    case kFormat:
      DebugPrintf(ctx, 1, "FORMAT (%d)\n", D(r, 0));
      break;
    case kTypeTable:
      DebugPrintf(ctx, 1, "TYPE_TABLE (%d)\n", D(r, 0));
      break;
    case kTypeTableEntry:
      DebugPrintf(ctx, 1, "TYPE_TABLE_ENTRY (%x, %x, %s, %s, 0x%05X, %d, %d)\n", U(r, 0), U(r, 1),
                  S(r, 2), RomTypeName(Arg(r, 3)), U(r, 4), D(r, 5), D(r, 6));
      break;
    case kTypeTableEntry2:
      DebugPrintf(ctx, 1, "TYPE_TABLE_ENTRY2 (%x, %x, %s, %s, 0x%05X, %d, %d, %d)\n", U(r, 0),
                  U(r, 1), S(r, 2), RomTypeName(Arg(r, 3)), U(r, 4), D(r, 5), D(r, 6), D(r, 7));
      break;
    case kAsic:
      DebugPrintf(ctx, 1, "ASIC (%s, %s, %d, %X, %d, %X, %X)\n", S(r, 0), AsicClassName(Arg(r, 1)),
                  D(r, 2), U(r, 3), D(r, 4), U(r, 5), U(r, 6));
      break;
    case kPinit:
    case kSinit:
    case kCinit: {
      const char* f = KindOf(r) == kPinit   ? "PINIT (%X, %X, %X, %X, %X)\n"
                      : KindOf(r) == kSinit ? "SINIT (%X, %X, %X, %X, %X)\n"
                                            : "CINIT (%X, %X, %X, %X, %X)\n";
      DebugPrintf(ctx, 1, f, U(r, 0), U(r, 1), U(r, 2), U(r, 3), U(r, 4));
      break;
    }
    case kWrena:
      DebugPrintf(ctx, 1, "WRENA (%X, %X, %X)\n", U(r, 0), U(r, 1), U(r, 2));
      break;
    case kWrdis:
      DebugPrintf(ctx, 1, "WRIS (%X, %X, %X)\n", U(r, 0), U(r, 1), U(r, 2));
      break;
    case kParallel:
      DebugPrintf(ctx, 1, "PARALLEL (%X, %s, %X, %X)\n", U(r, 0), S(r, 1), U(r, 2), U(r, 3));
      break;
    case kDetPciRmw:
      DebugPrintf(ctx, 1, "DET_PCIRMW (%X, %X, %X, %X)\n", U(r, 0), U(r, 1), U(r, 2), U(r, 3));
      break;
    case kDetRegRmw:
      DebugPrintf(ctx, 1, "DET_REGRMW (%X, %X, %X, %X)\n", U(r, 0), U(r, 1), U(r, 2), U(r, 3));
      break;
    case kDetPciCmp:
      DebugPrintf(ctx, 1, "DET_PCICMP (%X, %X, %X, %X, %s)\n", U(r, 0), U(r, 1), U(r, 2), U(r, 3),
                  Result(r, 4));
      break;
    case kDetRegCmp:
      DebugPrintf(ctx, 1, "DET_REGCMP (%X, %X, %X, %X, %s)\n", U(r, 0), U(r, 1), U(r, 2), U(r, 3),
                  Result(r, 4));
      break;
    case kPreserveTable:
      DebugPrintf(ctx, 1, "PRESERVE_TABLE (%X)\n", U(r, 0));
      break;
    case kPreserveByte:
      DebugPrintf(ctx, 1, "PRESERVE_BYTE (%X, %X)\n", U(r, 0), U(r, 1));
      break;
    case kDetRegSave:
      DebugPrintf(ctx, 1, "DET_REGSAVE (%X, %X, %X)\n", U(r, 0), U(r, 1), U(r, 2));
      break;
    case kDetSi2cCfg:
      DebugPrintf(ctx, 1, "DET_SI2CCFG (%X, %X, %X, %X, %X, %X, %X, %X)\n", U(r, 0), U(r, 1),
                  U(r, 2), U(r, 3), U(r, 4), U(r, 5), U(r, 6), U(r, 7));
      break;
    case kDetSi2cW1Cmp:
      DebugPrintf(ctx, 1, "DET_SI2CW1CMP (%X, %X, %X, %X, %X)\n", U(r, 0), U(r, 1), U(r, 2),
                  U(r, 3), U(r, 4));
      break;
    case kDetSi2cW2Cmp:
      DebugPrintf(ctx, 1, "DET_SI2CW2CMP (%X, %X, %X, %X, %X, %X)\n", U(r, 0), U(r, 1), U(r, 2),
                  U(r, 3), U(r, 4), U(r, 5));
      break;
    case kDetSi2cW3Cmp:
      DebugPrintf(ctx, 1, "DET_SI2CW3CMP (%X, %X, %X, %X, %X, %X, %X)\n", U(r, 0), U(r, 1), U(r, 2),
                  U(r, 3), U(r, 4), U(r, 5), U(r, 6));
      break;
    case kI2cTable:
      DebugPrintf(ctx, 1, "I2C_TABLE (%d)\n", D(r, 0));
      break;
    case kI2cInfo:
      DebugPrintf(ctx, 1, "I2C_INFO (%x, %x, %x, %x, %x)\n", U(r, 0), U(r, 1), U(r, 2), U(r, 3),
                  U(r, 4));
      break;
    case kI2cWseq:
    case kI2cRseq:
      DebugPrintf(ctx, 1, "%s (%x, %x, %x, %x, %x, %x, %x, %x, %x, %x)\n",
                  KindOf(r) == kI2cWseq ? "I2C_WSEQ" : "I2C_RSEQ", U(r, 0), U(r, 1), U(r, 2),
                  U(r, 3), U(r, 4), U(r, 5), U(r, 6), U(r, 7), U(r, 8), U(r, 9));
      break;
    case kSwspiTable:
      DebugPrintf(ctx, 1, "SWSPI_TABLE (%x)\n", U(r, 0));
      break;
    case kSwspiReg:
      DebugPrintf(ctx, 1, "SWSPI_REG (%x, %x, %x, %x)\n", U(r, 0), U(r, 1), U(r, 2), U(r, 3));
      break;
    case kSwspiBit:
      DebugPrintf(ctx, 1, "SWSPI_BIT (%x, %x, %x, %x, %x, %x, %x, %x)\n", U(r, 0), U(r, 1), U(r, 2),
                  U(r, 3), U(r, 4), U(r, 5), U(r, 6), U(r, 7));
      break;
    case kSwspiDelay:
      DebugPrintf(ctx, 1, "SWSPI_DELAY (%x)\n", U(r, 0));
      break;
    case kSpiCmdTable:
      DebugPrintf(ctx, 1, "SPI_CMD_TABLE (%x)\n", U(r, 0));
      break;
    case kSpiCmdCode:
    case kSpiCmdAddr:
    case kSpiCmdDummy: {
      const char* n = KindOf(r) == kSpiCmdCode   ? "SPI_CMD_CODE"
                      : KindOf(r) == kSpiCmdAddr ? "SPI_CMD_ADDR"
                                                 : "SPI_CMD_DUMMY";
      DebugPrintf(ctx, 1, "%s (%x, %x, %x, %x, %x, %x, %x, %x, %x, %x)\n", n, U(r, 0), U(r, 1),
                  U(r, 2), U(r, 3), U(r, 4), U(r, 5), U(r, 6), U(r, 7), U(r, 8), U(r, 9));
      break;
    }
    case kSpiCmdStatus:
      DebugPrintf(ctx, 1, "SPI_CMD_STATUS (%x, %x, %x, %x)\n", U(r, 0), U(r, 1), U(r, 2), U(r, 3));
      break;
    case kSpiCmdWp:
      DebugPrintf(ctx, 1, "SPI_CMD_WP (%x, %x, %x, %x, %x, %x, %x, %x)\n", U(r, 0), U(r, 1),
                  U(r, 2), U(r, 3), U(r, 4), U(r, 5), U(r, 6), U(r, 7));
      break;
    case kSpiType:
      DebugPrintf(ctx, 1, "SPI_TYPE (%s, %x, %x, %x, %x, %x, %x, %x)\n", S(r, 0), U(r, 1), U(r, 2),
                  U(r, 3), U(r, 4), U(r, 5), U(r, 6), U(r, 7));
      break;
    default:
      break;
  }
}

// --- reader ---

struct TypeKeyword {
  const char* word;
  uint32_t code;
};
constexpr TypeKeyword kTypeKeywords[] = {
    {"type_norom", 0},      {"type_noflash", 1},     {"type_not_support", 2}, {"type_parallel", 3},
    {"type_tolm_at25f", 4}, {"type_tolm_stm25p", 5}, {"type_tolm_issi", 6},   {"type_tolm_sst", 7},
    {"type_dovi2c", 8},     {"type_si2c", 10},       {"type_sii1930", 11},    {"type_swspi", 12},
    {"type_quarnspi", 13}};

bool Same(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

constexpr size_t kMaxTextChars = 31;

class TableParser {
 public:
  TableParser(CFlash& ctx, TextStream& stream) : ctx_(ctx), stream_(stream) {
    reader_.SetSeparators("()");
  }

  bool Run() {
    int line = 1;
    while (!reader_.AtEnd()) {
      lineDone_ = false;
      for (;;) {
        if (lineDone_) break;
        const char* word = Next();
        if (!word) {
          if (!lineDone_) Fail(line);  // an empty quoted word is no keyword
          break;
        }
        if (std::strncmp(word, "//", 2) == 0) break;
        if (!Statement(word)) {
          Fail(line);
          break;
        }
      }
      while (!lineDone_) Next();
      ++line;
    }
    return !failed_;
  }

  int ErrorLine() const { return errorLine_; }
  // Appends the END record (a slot for it is always kept free).
  void Finish() { words_[used_++] = kEnd; }

 private:
  const char* Next() {
    if (lineDone_) return nullptr;
    const char* word = reader_.ReadTokenString(stream_);
    if (reader_.LineEnded()) lineDone_ = true;
    return word;  // the reader's buffer, valid until the next word
  }

  void Fail(int line) {
    if (!failed_) errorLine_ = line;
    failed_ = true;
    ctx_.error = kErrorFailed;
    ctx_.lastOk = 0;
  }

  bool Number(TableWord* out) {
    const char* w = Next();
    if (!w) return false;
    return ReadHexWord(w, out);
  }

  bool Text(TableWord* out) {
    const char* w = Next();
    if (!w) return false;
    size_t n = std::min(std::strlen(w), kMaxTextChars);
    if (poolUsed_ + n + 1 > ctx_.stringPool.size()) return false;
    char* at = ctx_.stringPool.data() + poolUsed_;
    std::memcpy(at, w, n);
    at[n] = '\0';
    poolUsed_ += n + 1;
    *out = TextWord(at);
    return true;
  }

  bool Result(TableWord* out) {
    const char* w = Next();
    if (!w) return false;
    if (Same(w, "det_pass"))
      *out = DET_PASS;
    else if (Same(w, "det_fail"))
      *out = DET_FAIL;
    else
      return false;
    return true;
  }

  bool Type(TableWord* out) {
    const char* w = Next();
    if (!w) return false;
    for (const TypeKeyword& k : kTypeKeywords)
      if (Same(w, k.word)) {
        *out = k.code;
        return true;
      }
    return false;
  }

  bool Class(TableWord* out) {
    const char* w = Next();
    if (!w) return false;
    for (uint32_t c = 0; c <= kLastAsicClass; ++c) {
      const char* k = AsicClassKeyword(c);
      if (k && Same(w, k)) {
        *out = c;
        return true;
      }
    }
    return false;
  }

  bool I2cValue(TableWord* out) {
    const char* w = Next();
    if (!w) return false;
    TableWord add = 0;
    if (Same(w, "i2cad")) {
      add = 0x2000000;
      w = Next();
      if (!w) return false;
    }
    TableWord v;
    if (!ReadHexWord(w, &v)) return false;
    *out = v + add;
    return true;
  }

  // Argument letters: n number, t text, y type keyword, c class keyword, r result, i I2C value.
  bool Emit(uint64_t kind, const char* args) {
    TableWord record[1 + 10];
    record[0] = kind;
    int count = 0;
    for (const char* a = args; *a; ++a, ++count) {
      TableWord* out = &record[1 + count];
      bool ok = *a == 'n'   ? Number(out)
                : *a == 't' ? Text(out)
                : *a == 'y' ? Type(out)
                : *a == 'c' ? Class(out)
                : *a == 'r' ? Result(out)
                            : I2cValue(out);
      if (!ok) return false;
    }
    if (kind == kTypeTableEntry && record[4] >= 10 && record[4] <= 13) return false;
    if (used_ + 1 + size_t(count) + 1 > words_.size()) return false;  // keep room for END
    for (int i = 0; i <= count; ++i) words_[used_++] = record[i];
    if (!failed_) ctx_.error = kErrorNone;
    return true;
  }

  bool Statement(const char* w) {
    struct Keyword {
      const char* word;
      uint64_t kind;
      const char* args;
    };
    static constexpr Keyword kKeywords[] = {
        {"type_table", kTypeTable, "n"},
        {"type_table_entry", kTypeTableEntry, "nntynnn"},
        {"type_table_entry2", kTypeTableEntry2, "nntynnnn"},
        {"asic", kAsic, "tcnnnnn"},
        {"pinit", kPinit, "nnnnn"},
        {"sinit", kSinit, "nnnnn"},
        {"cinit", kCinit, "nnnnn"},
        {"wrena", kWrena, "nnn"},
        {"wrdis", kWrdis, "nnn"},
        {"parallel", kParallel, "ntnn"},
        {"det_pcirmw", kDetPciRmw, "nnnn"},
        {"det_regrmw", kDetRegRmw, "nnnn"},
        {"det_pcicmp", kDetPciCmp, "nnnnr"},
        {"det_regcmp", kDetRegCmp, "nnnnr"},
        {"det_regsave", kDetRegSave, "nnn"},
        {"det_si2ccfg", kDetSi2cCfg, "nnnnnnnn"},
        {"det_si2cw1cmp", kDetSi2cW1Cmp, "nnnnr"},
        {"det_si2cw2cmp", kDetSi2cW2Cmp, "nnnnnr"},
        {"det_si2cw3cmp", kDetSi2cW3Cmp, "nnnnnnr"},
        {"preserve_table", kPreserveTable, "n"},
        {"preserve_byte", kPreserveByte, "nn"},
        {"i2c_table", kI2cTable, "n"},
        {"i2c_info", kI2cInfo, "nnnnn"},
        {"i2c_wseq", kI2cWseq, "iiiiiiiiii"},
        {"i2c_rseq", kI2cRseq, "iiiiiiiiii"},
        {"swspi_table", kSwspiTable, "n"},
        {"swspi_reg", kSwspiReg, "nnnn"},
        {"swspi_bit", kSwspiBit, "nnnnnnnn"},
        {"swspi_delay", kSwspiDelay, "n"},
        {"spi_cmd_table", kSpiCmdTable, "n"},
        {"spi_cmd_code", kSpiCmdCode, "nnnnnnnnnn"},
        {"spi_cmd_addr", kSpiCmdAddr, "nnnnnnnnnn"},
        {"spi_cmd_dummy", kSpiCmdDummy, "nnnnnnnnnn"},
        {"spi_cmd_status", kSpiCmdStatus, "nnnn"},
        {"spi_cmd_wp", kSpiCmdWp, "nnnnnnnn"},
        {"spi_type", kSpiType, "tnnnnnnn"},
        {"end", kEnd, ""},
    };
    if (Same(w, "format")) return Next() != nullptr;
    for (const Keyword& k : kKeywords)
      if (Same(w, k.word)) return Emit(k.kind, k.args);
    return false;
  }

  CFlash& ctx_;
  TextStream& stream_;
  TokenReader reader_;
  std::array<TableWord, kTableWords>& words_ = ctx_.parsedTable;
  size_t used_ = 0;
  size_t poolUsed_ = 0;
  bool lineDone_ = false;
  bool failed_ = false;
  int errorLine_ = 0;
};

}  // namespace

void DumpTypeTable(CFlash& ctx, const TableWord* table) {
  if (ctx.debugLevel == 0) return;  // every line would be dropped anyway
  const TableWord* end = TableEnd(table);
  for (const TableWord* r = table; RecordFits(r, end); r = NextRecord(r)) {
    if (KindOf(r) == kEnd) {
      DebugPrintf(ctx, 1, "END\n");
      return;
    }
    DumpRecord(ctx, r);
  }
}

bool ParseTypeTable(CFlash& ctx, TextStream& stream) {
  // The storage is rewritten; it is not in use until the whole text has parsed.
  ctx.useParsedTable = 0;
  ctx.typeTable = ctx.parsedTable.data();
  ctx.parsedTable = {};
  ctx.stringPool = {};
  TableParser parser(ctx, stream);
  if (!parser.Run()) {
    DebugPrintf(ctx, 1, "error in line %d", parser.ErrorLine());
    return false;
  }
  parser.Finish();
  DumpTypeTable(ctx, ctx.typeTable);
  ctx.useParsedTable = 1;
  return true;
}

}  // namespace flash
