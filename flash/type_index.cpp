// The SPI part rows: each SPI_TYPE record joined with the command set it names.
#include "flash/flash_context.h"

namespace flash {
namespace {

uint8_t Low(uint64_t v) {
  return uint8_t(v & 0xFF);
}

}  // namespace

void BuildTypeIndex(CFlash& ctx) {
  ctx.spiParts = {};
  ctx.spiPartCount = 0;
  ctx.spiPart = nullptr;
  ctx.spiPartName.clear();

  const TableWord* table = ActiveTypeTable(ctx);
  const TableWord* end = TableEnd(table);

  for (const TableWord* type = FindTypeRecord(kSpiType, table, end);
       type && ctx.spiPartCount < kMaxSpiParts;
       type = FindTypeRecord(kSpiType, NextRecord(type), end)) {
    SpiPartRow& row = ctx.spiParts[ctx.spiPartCount];
    row = SpiPartRow{};
    row.name = TextArg(type, 0);
    row.size = Arg(type, 1);
    row.pageSize = Arg(type, 2);
    row.sectorSize = Arg(type, 3);
    row.id[0] = Low(Arg(type, 5));
    row.id[1] = Low(Arg(type, 6));
    row.id[2] = Low(Arg(type, 7));

    const TableWord* set = FindTypeRecordWithId(kSpiCmdTable, Arg(type, 4), table, end);
    if (!set) {
      row = SpiPartRow{};
      return;
    }
    for (const TableWord* r = NextRecord(set); RecordFits(r, end); r = NextRecord(r)) {
      uint64_t kind = KindOf(r);
      if (kind == kSpiCmdCode || kind == kSpiCmdAddr || kind == kSpiCmdDummy) {
        for (int i = 0; i < kSpiCommandCount; ++i) {
          uint8_t v = Low(Arg(r, i));
          if (kind == kSpiCmdCode) row.commands[i].opcode = v;
          if (kind == kSpiCmdAddr) row.commands[i].addressBytes = v;
          if (kind == kSpiCmdDummy) row.commands[i].dummyBytes = v;
        }
      } else if (kind == kSpiCmdStatus) {
        for (int i = 0; i < 4; ++i) row.status[i] = Low(Arg(r, i));
      } else if (kind == kSpiCmdWp) {
        for (int i = 0; i < 8; ++i) row.writeProtect[i] = Low(Arg(r, i));
      } else {
        break;
      }
    }
    ++ctx.spiPartCount;
  }
}

}  // namespace flash
