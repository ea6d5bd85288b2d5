// The built-in ROM type table: every adapter, strap, ROM type and flash part the flasher knows.
#include <array>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <string>

#include "flash/type_table.h"

namespace flash {
namespace {

class TableWriter {
 public:
  explicit TableWriter(std::array<TableWord, kTableWords>& words) : words_(words) {}

  void Record(uint64_t kind, std::initializer_list<TableWord> args) {
    words_[used_++] = kind;
    for (TableWord a : args) words_[used_++] = a;
  }
  // Keeps generated names alive for the life of the process.
  TableWord Name(const std::string& text) { return TextWord(names_.emplace_back(text).c_str()); }
  static TableWord Text(const char* literal) { return TextWord(literal); }

 private:
  std::array<TableWord, kTableWords>& words_;
  size_t used_ = 0;
  std::deque<std::string> names_;
};

constexpr uint32_t kStrap541C = 0x541C;
constexpr uint32_t kStrap3480 = 0x3480;

// A primary/secondary pair told apart by one strap bit: the primary fails when the bit is set,
// the secondary when it is clear. Each record reads: the revision window (when revLow is set),
// the strap check, the device-ID check; the secondary may add its init list after them.
struct BoardPair {
  std::string name;
  uint64_t asicClass;
  uint64_t typeTable;
  uint32_t strapRegister;
  uint32_t strapBit;
  uint32_t firstId, lastId;
  int revLow = -1, revHigh = -1;
};

void DeviceIdCheck(TableWriter& w, uint32_t first, uint32_t last, uint64_t result = DET_PASS) {
  w.Record(kDetPciCmp, {2, 0xFFFF, first, last, result});
}

void Asic(TableWriter& w, const std::string& name, uint64_t asicClass, uint64_t typeTable,
          uint64_t strapRegister = 0, uint64_t shift = 0, uint64_t mask = 0) {
  w.Record(kAsic, {w.Name(name), asicClass, typeTable, strapRegister, shift, mask, 0});
}

void Pair(TableWriter& w, const BoardPair& p, void (*secondaryExtra)(TableWriter&) = nullptr) {
  for (int secondary = 0; secondary < 2; ++secondary) {
    Asic(w, secondary ? p.name + " (2)" : p.name, p.asicClass, p.typeTable);
    if (p.revLow >= 0) w.Record(kDetPciCmp, {8, 0xFF, uint64_t(p.revLow), uint64_t(p.revHigh), 2});
    uint64_t bit = uint64_t(1) << p.strapBit;
    uint64_t failOn = secondary ? 0 : bit;
    w.Record(kDetRegCmp, {p.strapRegister, bit, failOn, failOn, DET_FAIL});
    DeviceIdCheck(w, p.firstId, p.lastId);
    if (secondary && secondaryExtra) secondaryExtra(w);
  }
}

// The secondary GPU of these boards reaches the ROM only after its pads are routed to it.
void RoutePinsA(TableWriter& w) {
  w.Record(kCinit, {0x5A1BC, 0xFFF87FFF, 0x00078000, 0xFFF87FFF, 0});
  w.Record(kCinit, {0x5A1C8, 0xFFF87FFF, 0x00078000, 0xFFF87FFF, 0});
  w.Record(kCinit, {0x5A094, 0xF3FFFFFF, 0x04000000, 0xFFFFFFFF, 0});
  w.Record(kCinit, {0x5A090, 0xFFFFFFF8, 0x00000002, 0xFFFFFFF8, 0});
}
void RoutePinsB(TableWriter& w) {
  w.Record(kCinit, {0x5A1DC, 0xFFF87FFF, 0x00078000, 0xFFF87FFF, 0});
  w.Record(kCinit, {0x5A1E8, 0xFFF87FFF, 0x00078000, 0xFFF87FFF, 0});
  w.Record(kCinit, {0x5A0B4, 0xF3FFFFFF, 0x04000000, 0xFFFFFFFF, 0});
  w.Record(kCinit, {0x5A0B0, 0xFFFFFFF8, 0x00000002, 0xFFFFFFF8, 0});
}
void RoutePinsC(TableWriter& w) {
  w.Record(kCinit, {0x5A504, 0xFFF87FFF, 0x00078000, 0xFFF87FFF, 0});
  w.Record(kCinit, {0x5A510, 0xFFF87FFF, 0x00078000, 0xFFF87FFF, 0});
  w.Record(kCinit, {0x5A384, 0xF3FFFFFF, 0x04000000, 0xFFFFFFFF, 0});
  w.Record(kCinit, {0x5A380, 0xFFFFFFF8, 0x00000002, 0xFFFFFFF8, 0});
}

std::string Hex4(uint32_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

void SubTables(TableWriter& w) {
  // Software SPI over the GPIO pads: pad mask, enable, output and input registers; chip
  // select, clock, data out, data in as (bit, inverted) pairs; delay.
  w.Record(kSwspiTable, {1});
  w.Record(kSwspiReg, {0x1798, 0x17A0, 0x179C, 0x17A4});
  w.Record(kSwspiBit, {19, 0, 10, 0, 9, 0, 8, 0});
  w.Record(kSwspiDelay, {1});

  // I2C buses: half clock, write align, write page, read align, read page; then the header
  // bytes of the write and read sequences, eight bit slots each (0/1, or 0x2000000 + n for
  // EEPROM address bit n) with the repeated-start and stop flags.
  constexpr uint64_t A = 0x2000000;
  struct Bus {
    uint64_t id, half, wpage, rpage, device;
  };
  for (Bus bus :
       {Bus{1, 5, 8, 0x100, 0xA0}, Bus{2, 10, 0x80, 0x80, 0xB0}, Bus{3, 5, 16, 0x100, 0xA2}}) {
    auto bits = [](uint64_t byte) {
      std::array<uint64_t, 8> b{};
      for (int i = 0; i < 8; ++i) b[i] = (byte >> (7 - i)) & 1;
      return b;
    };
    auto dev = bits(bus.device), devRead = bits(bus.device | 1);
    w.Record(kI2cTable, {bus.id});
    w.Record(kI2cInfo, {bus.half, 1, bus.wpage, 1, bus.rpage});
    w.Record(kI2cWseq, {dev[0], dev[1], dev[2], dev[3], dev[4], dev[5], dev[6], dev[7], 0, 0});
    w.Record(kI2cWseq, {A + 7, A + 6, A + 5, A + 4, A + 3, A + 2, A + 1, A + 0, 0, 0});
    w.Record(kI2cRseq, {dev[0], dev[1], dev[2], dev[3], dev[4], dev[5], dev[6], dev[7], 0, 0});
    w.Record(kI2cRseq, {A + 7, A + 6, A + 5, A + 4, A + 3, A + 2, A + 1, A + 0, 1, 0});
    w.Record(kI2cRseq, {devRead[0], devRead[1], devRead[2], devRead[3], devRead[4], devRead[5],
                        devRead[6], devRead[7], 0, 0});
  }
}

void TypeTables(TableWriter& w) {
  auto T = TableWriter::Text;
  auto entry = [&](uint64_t value, uint64_t mask, const char* name, uint64_t type, uint64_t size) {
    w.Record(kTypeTableEntry, {value, mask, T(name), type, size, 1, 1});
  };
  auto entry2 = [&](const char* name, uint64_t type, uint64_t size, uint64_t sub) {
    w.Record(kTypeTableEntry2, {0, 0, T(name), type, size, 1, 1, sub});
  };
  w.Record(kTypeTable, {1});
  entry(0, 1, "No Flash", TYPE_NOFLASH, 0x10000);
  entry(1, 1, "Parallel", TYPE_PARALLEL, 0);
  w.Record(kTypeTable, {2});
  entry(0, 7, "No ROM", TYPE_NOROM, 0);
  entry(1, 7, "Parallel", TYPE_PARALLEL, 0);
  entry(2, 7, "AT25F1024", TYPE_TOLM_AT25F, 0x20000);
  entry(3, 7, "M25P05", TYPE_TOLM_STM25P, 0x10000);
  entry(4, 7, "M25P10", TYPE_TOLM_STM25P, 0x20000);
  entry(5, 7, "SST25VF010", TYPE_TOLM_SST, 0x20000);
  w.Record(kTypeTable, {3});
  entry(0, 15, "No ROM", TYPE_NOROM, 0);
  entry(1, 15, "No Flash", TYPE_NOFLASH, 0x10000);
  entry(2, 15, "Parallel", TYPE_PARALLEL, 0);
  entry(3, 15, "AT25F512", TYPE_TOLM_AT25F, 0x10000);
  entry(4, 15, "AT25F1024", TYPE_TOLM_AT25F, 0x20000);
  entry(5, 15, "M25P10", TYPE_TOLM_STM25P, 0x20000);
  entry(6, 15, "ISSI SPI", TYPE_TOLM_ISSI, 0x10000);
  entry(7, 15, "Unsupported", TYPE_NOT_SUPPORT, 0);
  w.Record(kTypeTable, {4});
  entry(0, 0, "I2C EEPROM", TYPE_DOVI2C, 0x80);
  w.Record(kTypeTable, {5});
  entry(0, 3, "No ROM", TYPE_NOROM, 0);
  entry(1, 3, "AT25F1024/C", TYPE_TOLM_AT25F, 0x20000);
  entry(2, 3, "M25P05/C", TYPE_TOLM_STM25P, 0x10000);
  entry(3, 3, "M25P10/C", TYPE_TOLM_STM25P, 0x20000);
  w.Record(kTypeTable, {6});
  entry2("SiI 1930", TYPE_SII1930, 0x4000, 2);
  const char* ddc[] = {"DDC/1", "DDC/2", "DDC/3", "P&D/1", "P&D/2", "P&D/3"};
  for (int i = 0; i < 6; ++i) {
    w.Record(kTypeTable, {uint64_t(7 + i)});
    entry2(ddc[i], TYPE_SI2C, 0x100, i < 3 ? 1 : 3);
  }
  w.Record(kTypeTable, {13});
  entry2("Quarn SPI", TYPE_QUARNSPI, 0x10000, 1);
  w.Record(kTypeTable, {14});
  entry2("Pellam SPI", TYPE_PELLAMSPI, 0x40000, 1);
}

void PreserveTables(TableWriter& w) {
  w.Record(kPreserveTable, {1});
  w.Record(kPreserveByte, {0x7A, 0x03});
  w.Record(kPreserveByte, {0x7B, 0xF0});
  w.Record(kPreserveTable, {2});
  w.Record(kPreserveByte, {0x7A, 0x01});
  w.Record(kPreserveByte, {0x7B, 0x30});
}

void Class5(TableWriter& w) {
  struct Range {
    uint32_t first, last, bit;
  };
  // Six boards of this family share device IDs with others and are told apart by one
  // register value; they come ahead of the pair for their range.
  struct ByRegister {
    uint32_t first, last, reg, value;
  };
  const ByRegister byRegister[] = {
      {0x6700, 0x673F, 0x1600, 0x00000301}, {0x6700, 0x673F, 0x20FC, 0x0000C001},
      {0x9440, 0x945F, 0x55E4, 0x00000007}, {0x9440, 0x945F, 0x628, 0x00010000},
      {0x9580, 0x959F, 0xBE4, 0x00000003},  {0x9580, 0x959F, 0x1600, 0x00000302}};
  const Range ranges[] = {
      {0x6600, 0x663F, 8},  {0x6660, 0x666F, 8},  {0x6700, 0x673F, 8},  {0x6740, 0x677F, 8},
      {0x6780, 0x679F, 8},  {0x6800, 0x683F, 13}, {0x6840, 0x685F, 13}, {0x6880, 0x689F, 13},
      {0x68A0, 0x68BF, 13}, {0x68C0, 0x68DF, 13}, {0x68E0, 0x68FF, 13}, {0x9400, 0x941F, 16},
      {0x9420, 0x943F, 16}, {0x9440, 0x945F, 16}, {0x9460, 0x947F, 16}, {0x9480, 0x949F, 16},
      {0x94A0, 0x94BF, 16}, {0x94C0, 0x94DF, 16}, {0x94E0, 0x94FF, 16}, {0x9500, 0x953F, 16},
      {0x9540, 0x957F, 16}, {0x9580, 0x959F, 16}, {0x95C0, 0x95FF, 16}};
  int special = 0;
  for (const Range& r : ranges) {
    for (const ByRegister& b : byRegister) {
      if (b.first != r.first) continue;
      Asic(w, "Ardent " + Hex4(b.first) + " rev" + std::to_string(++special), 5, 13);
      DeviceIdCheck(w, b.first, b.last, kDetInRangeGoOn);
      w.Record(kDetRegCmp, {b.reg, 0xFFFFFFFF, b.value, b.value, DET_PASS});
    }
    Pair(w, {"Ardent " + Hex4(r.first), 5, 13, kStrap541C, r.bit, r.first, r.last});
  }
}

void Class6(TableWriter& w) {
  struct Chip {
    const char* name;
    uint32_t id, mask;
    int inits;
  };
  const Chip chips[] = {{"Vireo Media AC00", 0xAC00, 0xFFE0, 15},
                        {"Vireo Media 4D10", 0x4D10, 0xFFFE, 13},
                        {"Vireo Media 4D50", 0x4D50, 0xFFFE, 13},
                        {"Vireo Media 4D52", 0x4D52, 0xFFFE, 15}};
  for (const Chip& c : chips) {
    w.Record(kAsic, {TableWriter::Text(c.name), 6, 4, 0, 0, 0, 0});
    w.Record(kDetPciCmp, {2, c.mask, c.id, c.id, DET_PASS});
    // Clock tree and I2C engine of the chip: reference clock on, engine out of reset,
    // prescaler, pads to the EEPROM, interrupts masked.
    w.Record(kCinit, {0x0000, 0xFFFFFFFE, 0x00000001, 0xFFFFFFFE, 0});
    w.Record(kCinit, {0x0004, 0xFFFF00FF, 0x00001000, 0, 0});
    w.Record(kCinit, {0x0008, 0xFFFFFFFC, 0x00000003, 0xFFFFFFFC, 0});
    w.Record(kCinit, {0x0010, 0x00000000, 0x00000080, 0, 0});
    w.Record(kCinit, {0x0014, 0xFFFFFFF0, 0x00000005, 0, 0});
    w.Record(kCinit, {0x0020, 0xFFFFFFFE, 0x00000000, 0, 0});
    w.Record(kCinit, {0x0024, 0xFFFF0000, 0x00000064, 0, 0});
    w.Record(kCinit, {0x0028, 0xFFFFFF00, 0x000000A0, 0, 0});
    w.Record(kCinit, {0x002C, 0xFFFFFFFF, 0x00000001, 0xFFFFFFFE, 0});
    w.Record(kCinit, {0x0030, 0xFFFFFFFC, 0x00000002, 0xFFFFFFFC, 0});
    w.Record(kCinit, {0x0034, 0x00000000, 0x00000000, 0, 0});
    w.Record(kCinit, {0x0040, 0xFFFFFF00, 0x00000000, 0, 0});
    w.Record(kCinit, {0x0044, 0xFFFFFFFF, 0x00000100, 0xFFFFFEFF, 0});
    if (c.inits == 15) {
      w.Record(kCinit, {0x0048, 0xFFFFFFF0, 0x00000003, 0, 0});
      w.Record(kCinit, {0x004C, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0});
    }
  }
}

void Class7(TableWriter& w) {
  for (int record = 0; record < 2; ++record) {
    w.Record(kAsic, {TableWriter::Text(record ? "Tandem Bridge" : "Tandem Bridge A"), 7, 5, 0xC0,
                     11, 3, 0});
    DeviceIdCheck(w, 0x7A7A, 0x7A7A, kDetInRangeGoOn);
    if (record == 0) w.Record(kDetPciCmp, {0, 0xFFFF, 0x1002, 0x1002, kDetInRangeGoOn});
    // The bridge's own revision sits behind index 0 of its index/data pair.
    w.Record(kDetRegSave, {0xA0, 0xFFFFFFFF, 0});
    w.Record(kDetRegRmw, {0xA0, 0, 0x00, 0});
    if (record == 0)
      w.Record(kDetRegCmp, {0xA4, 0xFF, 0x10, 0xFF, DET_PASS});
    else
      w.Record(kDetRegCmp, {0xA4, 0xFF, 0x00, 0x0F, DET_PASS});
    w.Record(kCinit, {0xA0, 0, 0xA4, 0, 0});
    w.Record(kWrena, {0xA0, 0, 0x30});
    w.Record(kWrena, {0xA4, 0xFFFFFFFF, 0x80});
    w.Record(kWrena, {0xA0, 0, 0xA4});
    w.Record(kWrdis, {0xA0, 0, 0x30});
    w.Record(kWrdis, {0xA4, 0xFFFFFF7F, 0});
    w.Record(kWrdis, {0xA0, 0, 0xA4});
  }
}

void Class12(TableWriter& w) {
  for (int secondary = 0; secondary < 2; ++secondary) {
    Asic(w, secondary ? "Corvid (2)" : "Corvid", 12, 13);
    uint64_t failOn = secondary ? 0 : 0x10;
    w.Record(kDetRegCmp, {kStrap541C, 0x10, failOn, failOn, DET_FAIL});
    w.Record(kDetRegCmp, {0x3E018, 0xFFFF, 0x2C00, 0x2C00, DET_PASS});
  }
}

void ClassesWithStrap541C(TableWriter& w) {
  Pair(w, {"Quarn 6640", 13, 13, kStrap541C, 4, 0x6640, 0x665F});
  Pair(w, {"Quarn 67A0", 14, 13, kStrap541C, 4, 0x67A0, 0x67BF});
  Pair(w, {"Lumen 6900", 16, 13, kStrap541C, 4, 0x6900, 0x691F});
  Pair(w, {"Lumen 6920", 17, 13, kStrap541C, 4, 0x6920, 0x693F});
  Pair(w, {"Lumen 7300", 18, 13, kStrap541C, 4, 0x7300, 0x730F});
  struct Window {
    uint32_t id0, id1;
    int low, high;
  };
  const Window class19[] = {{0x67C0, 0x67DF, 0x00, 0x3F}, {0x67C0, 0x67DF, 0x40, 0x7F},
                            {0x67C0, 0x67DF, 0x80, 0xBF}, {0x67C0, 0x67DF, 0xC0, 0xDF},
                            {0x67C0, 0x67DF, 0xE0, 0xFF}, {0x6FDF, 0x6FDF, 0x00, 0x3F},
                            {0x6FDF, 0x6FDF, 0x40, 0x7F}, {0x6FDF, 0x6FDF, 0x80, 0xBF},
                            {0x6FDF, 0x6FDF, 0xC0, 0xDF}, {0x6FDF, 0x6FDF, 0xE0, 0xFF}};
  for (const Window& x : class19) {
    char name[48];
    std::snprintf(name, sizeof name, "Ember %04X r%02X", x.id0, x.low);
    Pair(w, {name, 19, 13, kStrap541C, 4, x.id0, x.id1, x.low, x.high});
  }
  Pair(w, {"Ember 6940", 20, 13, kStrap541C, 4, 0x6940, 0x695F});
  Pair(w, {"Ember 67E0", 20, 13, kStrap541C, 4, 0x67E0, 0x67FF});
  Pair(w, {"Ember 6980", 20, 13, kStrap541C, 4, 0x6980, 0x699F});
}

void ClassesWithStrap3480(TableWriter& w) {
  Pair(w, {"Pellam 6860", 21, 14, kStrap3480, 2, 0x6860, 0x687F}, &RoutePinsA);
  Pair(w, {"Pellam 69A0", 22, 14, kStrap3480, 2, 0x69A0, 0x69BF}, &RoutePinsB);
  Pair(w, {"Pellam 66A0", 23, 14, kStrap3480, 2, 0x66A0, 0x66BF}, &RoutePinsC);
  for (uint32_t id : {0x7310u, 0x7312u, 0x731Fu})
    Pair(w, {"Solace " + Hex4(id), 24, 14, kStrap3480, 2, id, id});
  Pair(w, {"Solace 7340", 25, 14, kStrap3480, 2, 0x7340, 0x7341});
  Pair(w, {"Solace 7347", 25, 14, kStrap3480, 2, 0x7347, 0x7347});
  Pair(w, {"Solace 734F", 25, 14, kStrap3480, 2, 0x734F, 0x734F});
  Pair(w, {"Solace 7360", 26, 14, kStrap3480, 2, 0x7360, 0x7360});
  struct Window {
    uint64_t asicClass;
    uint32_t id;
    int low, high;
  };
  const Window windows[] = {
      {28, 0x73AF, 0x00, 0xBF}, {28, 0x73AF, 0xC0, 0xC7}, {28, 0x73AF, 0xC8, 0xCF},
      {28, 0x73AF, 0xD0, 0xFF}, {28, 0x73BF, 0x00, 0xBF}, {28, 0x73BF, 0xC0, 0xC7},
      {28, 0x73BF, 0xC8, 0xCF}, {28, 0x73BF, 0xD0, 0xFF}, {29, 0x73C0, 0x00, 0xBF},
      {29, 0x73C0, 0xC0, 0xC7}, {29, 0x73C0, 0xC8, 0xCF}, {29, 0x73C0, 0xD0, 0xFF},
      {29, 0x73DF, 0x00, 0xBF}, {29, 0x73DF, 0xC0, 0xC7}, {29, 0x73DF, 0xC8, 0xCF},
      {29, 0x73DF, 0xD0, 0xFF}, {30, 0x73E0, 0x00, 0xBF}, {30, 0x73E0, 0xC0, 0xCF},
      {30, 0x73E0, 0xD0, 0xFF}, {30, 0x73FF, 0x00, 0xBF}, {30, 0x73FF, 0xC0, 0xFF}};
  for (const Window& x : windows) {
    char name[48];
    std::snprintf(name, sizeof name, "Tessel %04X r%02X", x.id, x.low);
    Pair(w, {name, x.asicClass, 14, kStrap3480, 2, x.id, x.id, x.low, x.high});
  }
}

void SpiCommandSets(TableWriter& w) {
  struct Set {
    uint64_t readId, chipErase, sectorErase, ewsr, idDummy;
  };
  const Set sets[] = {{0x9F, 0xC7, 0xD8, 0x00, 0}, {0x90, 0xC7, 0xD8, 0x00, 3},
                      {0xAB, 0xC7, 0xD8, 0x00, 3}, {0x15, 0x62, 0xD8, 0x00, 0},
                      {0x90, 0x60, 0x52, 0x50, 3}, {0x90, 0x60, 0x52, 0x35, 3}};
  uint64_t id = 1;
  for (const Set& s : sets) {
    w.Record(kSpiCmdTable, {id++});
    w.Record(kSpiCmdCode,
             {s.readId, s.chipErase, s.sectorErase, 0x06, 0x04, 0x05, 0x01, s.ewsr, 0x03, 0x02});
    w.Record(kSpiCmdAddr, {0, 0, 0, 0, 0, 0, 0, 0, 3, 3});
    w.Record(kSpiCmdDummy, {s.idDummy, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    w.Record(kSpiCmdStatus, {1, 1, 2, 2});
    w.Record(kSpiCmdWp, {0x0C, 0x04, 0x0C, 0x0C, 0x80, 0x80, 0x8C, 0x00});
  }
}

void SpiParts(TableWriter& w) {
  struct Part {
    const char* name;
    uint64_t size, page, sector, set, maker, type, capacity;
  };
  const Part parts[] = {
      {"M25P05", 0x10000, 0x100, 0x8000, 1, 0x20, 0x20, 0x10},
      {"M25P10", 0x20000, 0x100, 0x8000, 1, 0x20, 0x20, 0x11},
      {"M25P20", 0x40000, 0x100, 0x8000, 1, 0x20, 0x20, 0x12},
      {"M25P40", 0x80000, 0x100, 0x8000, 1, 0x20, 0x20, 0x13},
      {"M25P80", 0x100000, 0x100, 0x8000, 1, 0x20, 0x20, 0x14},
      {"S25FL001", 0x20000, 0x100, 0x10000, 1, 0x01, 0x02, 0x10},
      {"S25FL002", 0x40000, 0x100, 0x10000, 1, 0x01, 0x02, 0x11},
      {"S25FL004", 0x80000, 0x100, 0x10000, 1, 0x01, 0x02, 0x12},
      {"MX25L512", 0x10000, 0x100, 0x10000, 1, 0xC2, 0x20, 0x10},
      {"MX25L1005", 0x20000, 0x100, 0x10000, 1, 0xC2, 0x20, 0x11},
      {"MX25L2026E", 0x40000, 0x100, 0x10000, 1, 0xC2, 0x20, 0x12},
      {"MX25L4006E", 0x80000, 0x100, 0x10000, 1, 0xC2, 0x20, 0x13},
      {"MX25L8006E", 0x100000, 0x100, 0x10000, 1, 0xC2, 0x20, 0x14},
      {"MX25L5121E", 0x10000, 0x20, 0x10000, 1, 0xC2, 0x22, 0x10},
      {"MX25L102lE", 0x20000, 0x20, 0x10000, 1, 0xC2, 0x22, 0x11},
      {"MX25V4035F", 0x80000, 0x100, 0x10000, 1, 0xC2, 0x23, 0x13},
      {"MX25V8035F", 0x100000, 0x100, 0x10000, 1, 0xC2, 0x23, 0x14},
      {"IS25LP016D", 0x100000, 0x100, 0x10000, 2, 0x9D, 0x14, 0x00},
      {"W25X10", 0x20000, 0x100, 0x10000, 1, 0xEF, 0x30, 0x11},
      {"W25X20", 0x40000, 0x100, 0x10000, 1, 0xEF, 0x30, 0x12},
      {"W25X40", 0x80000, 0x100, 0x10000, 1, 0xEF, 0x30, 0x13},
      {"W25X80", 0x100000, 0x100, 0x10000, 1, 0xEF, 0x30, 0x14},
      {"W25P10", 0x20000, 0x100, 0x10000, 2, 0xEF, 0x10, 0x00},
      {"W25P20", 0x40000, 0x100, 0x10000, 2, 0xEF, 0x11, 0x00},
      {"W25P40", 0x80000, 0x100, 0x10000, 2, 0xEF, 0x12, 0x00},
      {"W25Q32BV/FV", 0x400000, 0x100, 0x10000, 1, 0xEF, 0x40, 0x16},
      {"W25Q40", 0x80000, 0x100, 0x10000, 1, 0xEF, 0x40, 0x13},
      {"W25Q80", 0x100000, 0x100, 0x10000, 1, 0xEF, 0x40, 0x14},
      {"SST25VF512", 0x10000, 0x1, 0x8000, 5, 0xBF, 0x48, 0x00},
      {"SST25VF010", 0x20000, 0x1, 0x8000, 5, 0xBF, 0x49, 0x00},
      {"SST25VF020", 0x40000, 0x1, 0x8000, 5, 0xBF, 0x43, 0x00},
      {"SST25VF040", 0x80000, 0x1, 0x8000, 5, 0xBF, 0x44, 0x00},
      {"SST25VF020B", 0x40000, 0x2, 0x40000, 5, 0xBF, 0x8C, 0x00},
      {"PM25LV512", 0x10000, 0x100, 0x8000, 3, 0x9D, 0x7B, 0x7F},
      {"PM25LV010", 0x20000, 0x100, 0x8000, 3, 0x9D, 0x7C, 0x7F},
      {"GD25Q512TCP", 0x10000, 0x100, 0x8000, 1, 0xC8, 0x40, 0x10},
      {"GD25Q10TCP", 0x20000, 0x100, 0x8000, 1, 0xC8, 0x40, 0x11},
      {"GD25Q21B", 0x40000, 0x100, 0x1000, 1, 0xC8, 0x40, 0x12},
      {"GD25Q41B", 0x80000, 0x100, 0x1000, 1, 0xC8, 0x40, 0x13},
      {"GD25Q80C", 0x100000, 0x100, 0x1000, 1, 0xC8, 0x40, 0x14},
      {"M25P05/c", 0x10000, 0x100, 0x8000, 3, 0x05, 0x05, 0x05},
      {"M25P10/c", 0x20000, 0x100, 0x8000, 3, 0x10, 0x10, 0x10},
      {"M25P20/c", 0x40000, 0x100, 0x8000, 3, 0x11, 0x11, 0x11},
      {"M25P40/c", 0x80000, 0x100, 0x8000, 3, 0x12, 0x12, 0x12},
      {"AT25F512", 0x10000, 0x80, 0x8000, 4, 0x1F, 0x65, 0x65},
      {"AT25F512B", 0x10000, 0x80, 0x8000, 1, 0x1F, 0x65, 0x00},
      {"AT25F1024", 0x20000, 0x80, 0x8000, 4, 0x1F, 0x60, 0x60},
      {"AT25F2048", 0x40000, 0x80, 0x8000, 4, 0x1F, 0x63, 0x63},
      {"AT25F4096", 0x80000, 0x80, 0x8000, 4, 0x1F, 0x64, 0x64},
      {"AT25S010N", 0x20000, 0x80, 0x8000, 1, 0x1F, 0x66, 0x01},
      {"F25L01PA", 0x10000, 0x10, 0x100, 1, 0x8C, 0x30, 0x11},
      {"FM25Q08A", 0x100000, 0x100, 0x10000, 2, 0xA1, 0x13, 0x00},
      {"P25Q80H", 0x100000, 0x100, 0x10000, 1, 0x85, 0x60, 0x14},
      {"BY25D80", 0x100000, 0x100, 0x10000, 1, 0x68, 0x40, 0x14},
      {"BY25Q80BS", 0x100000, 0x100, 0x10000, 1, 0x68, 0x40, 0x14},
  };
  for (const Part& p : parts)
    w.Record(kSpiType, {TableWriter::Text(p.name), p.size, p.page, p.sector, p.set, p.maker, p.type,
                        p.capacity});
}

void ParallelParts(TableWriter& w) {
  struct Part {
    uint64_t id;
    const char* name;
    uint64_t size, sector;
  };
  const Part parts[] = {
      {0xDC1F, "AT29C256", 0x8000, 0x40},    {0xBC1F, "AT29LV256", 0x8000, 0x40},
      {0x5D1F, "AT29C512", 0x10000, 0x80},   {0x3D1F, "AT29LV512", 0x10000, 0x80},
      {0xD51F, "AT29C010A", 0x20000, 0x80},  {0x351F, "AT29LV010A", 0x20000, 0x80},
      {0xDA1F, "AT29C020", 0x40000, 0x100},  {0xBA1F, "AT29LV020", 0x40000, 0x100},
      {0xA41F, "AT29C040A", 0x80000, 0x100}, {0xC41F, "AT29LV040A", 0x80000, 0x100},
      {0x171F, "AT49LV010", 0x20000, 0},     {0x051F, "AT49F001N", 0x20000, 0},
      {0x041F, "AT49F001T", 0x20000, 0},     {0x031F, "AT49F512", 0x10000, 0},
      {0x2001, "AM29F010AT", 0x20000, 0},    {0xB001, "AM29F002B", 0x40000, 0},
      {0x3401, "AM29F002B", 0x40000, 0},     {0x5DBF, "29EE512", 0x10000, 0x80},
      {0x3DBF, "29LE512", 0x10000, 0x80},    {0x07BF, "29EE010", 0x20000, 0x80},
      {0x08BF, "29LE010", 0x20000, 0x80},    {0xB4BF, "SST39SF512", 0x10000, 0},
      {0xB5BF, "SST39SF010", 0x20000, 0},    {0xD4BF, "SST39VF512", 0x10000, 0},
      {0xD5BF, "SST39VF010", 0x20000, 0},    {0x17C2, "MX29F512", 0x10000, 0},
      {0x18C2, "MX29F001", 0x20000, 0},      {0x19C2, "MX29F001", 0x20000, 0},
      {0x6040, "V29LC51001", 0x20000, 0},    {0x0140, "V29C51001T", 0x20000, 0},
      {0xA140, "V29C51001T", 0x20000, 0},    {0x0040, "V29C51000T", 0x10000, 0},
      {0xA040, "V29C51000T", 0x10000, 0},    {0x2040, "V29LC51000", 0x10000, 0},
      {0xC1DA, "W29EE011", 0x20000, 0x80},   {0xC8DA, "W29EE512", 0x10000, 0x80},
      {0x1B9D, "Pm39LV512R", 0x10000, 0},    {0x1C9D, "Pm39LV010R", 0x20000, 0},
      {0x1E9D, "Pm29LV104RT", 0x80000, 0},   {0x2E9D, "Pm29LV104RB", 0x80000, 0},
      {0xA137, "AmicA29001", 0x20000, 0},    {0x4C37, "AmicA290011", 0x20000, 0},
      {0x2320, "M29W010B", 0x20000, 0},
  };
  for (const Part& p : parts)
    w.Record(kParallel, {p.id, TableWriter::Text(p.name), p.size, p.sector});
}

struct BuiltinTable {
  std::array<TableWord, kTableWords> words{};
  TableWriter writer{words};
  BuiltinTable() {
    TableWriter& w = writer;
    w.Record(kFormat, {100});
    SubTables(w);
    TypeTables(w);
    PreserveTables(w);
    Class5(w);
    Class6(w);
    Class7(w);
    Class12(w);
    ClassesWithStrap541C(w);
    ClassesWithStrap3480(w);
    SpiCommandSets(w);
    SpiParts(w);
    ParallelParts(w);
    w.Record(kEnd, {});
  }
};

}  // namespace

const TableWord* BuiltinTypeTable() {
  static const BuiltinTable table;
  return table.words.data();
}

}  // namespace flash
