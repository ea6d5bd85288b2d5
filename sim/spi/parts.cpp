#include "sim/spi/parts.h"

#include <algorithm>
#include <bit>
#include <cctype>

namespace sim {
namespace {

constexpr uint64_t kUs = 1000, kMs = 1000 * kUs;

SpiIdCommand Jedec(uint8_t maker, uint8_t type, uint8_t capacity) {
  return {0x9F, 0, {maker, type, capacity}};
}
// Manufacturer / device ID after three address bytes, the two bytes alternating.
SpiIdCommand Rems(uint8_t maker, uint8_t device) {
  return {0x90, 3, {maker, device}, SpiIdCommand::After::kCycle, true};
}
// Electronic signature after three dummy bytes, repeated.
SpiIdCommand Res(std::vector<uint8_t> signature) {
  return {0xAB, 3, std::move(signature)};
}

uint8_t Log2(uint32_t v) {
  return uint8_t(std::bit_width(v) - 1);
}

// Top-down protection starting at one sector (or a quarter, for small arrays).
uint8_t Smallest(uint32_t size, uint32_t sector) {
  return std::max<uint8_t>(1, Log2(std::max<uint32_t>(1, size / sector)));
}

// Chip erase time scaled from a per-64 KiB figure, as the datasheets' totals roughly are.
uint64_t ChipTime(uint32_t size, uint64_t per64k) {
  return per64k * std::max<uint32_t>(1, size / 0x10000);
}

std::vector<SpiEraseCommand> ModernErases(uint32_t size, uint64_t t4k, uint64_t t32k, uint64_t t64k,
                                          uint64_t perChip64k) {
  return {{0x20, 0x1000, t4k},
          {0x52, 0x8000, t32k},
          {0xD8, 0x10000, t64k},
          {0x60, 0, ChipTime(size, perChip64k)},
          {0xC7, 0, ChipTime(size, perChip64k)}};
}

SpiPart StM25p(const char* name, uint32_t size, uint8_t capacity, uint8_t signature,
               bool hasJedec) {
  SpiPart p;
  p.name = name;
  p.size = size;
  if (hasJedec) p.ids.push_back(Jedec(0x20, 0x20, capacity));
  p.ids.push_back(Res({signature}));
  uint32_t sector = size <= 0x20000 ? 0x8000 : 0x10000;
  p.erases = {{0xD8, sector, 600 * kMs}, {0xC7, 0, ChipTime(size, 600 * kMs)}};
  p.bpMask = size <= 0x20000 ? 0x0C : 0x1C;
  p.bpSmallestLog2 = Smallest(size, sector);
  p.pageProgramNs = 1400 * kUs;
  p.statusWriteNs = 5 * kMs;
  return p;
}

SpiPart S25flPart(const char* name, uint32_t size, uint8_t capacity) {
  SpiPart p;
  p.name = name;
  p.size = size;
  p.ids = {Jedec(0x01, 0x02, capacity)};
  p.erases = {{0xD8, 0x10000, 500 * kMs}, {0xC7, 0, ChipTime(size, 500 * kMs)}};
  p.bpSmallestLog2 = Smallest(size, 0x10000);
  p.pageProgramNs = 1500 * kUs;
  p.statusWriteNs = 5 * kMs;
  return p;
}

// Parts with 4 KiB sectors, 32 and 64 KiB blocks and both chip-erase opcodes.
SpiPart Modern(const char* name, uint32_t size, std::vector<SpiIdCommand> ids) {
  SpiPart p;
  p.name = name;
  p.size = size;
  p.ids = std::move(ids);
  p.erases = ModernErases(size, 45 * kMs, 120 * kMs, 150 * kMs, 150 * kMs);
  p.bpSmallestLog2 = Smallest(size, 0x10000);
  return p;
}

SpiPart Mx25Part(const char* name, uint32_t size, uint8_t type, uint8_t capacity, uint32_t page,
                 uint8_t bp) {
  uint8_t device = capacity == 0x10 ? 0x05 : uint8_t(capacity - 1);
  SpiPart p = Modern(name, size, {Jedec(0xC2, type, capacity), Rems(0xC2, device), Res({device})});
  p.pageSize = page;
  p.erases = {{0x20, 0x1000, 40 * kMs},
              {0xD8, 0x10000, 500 * kMs},
              {0x60, 0, ChipTime(size, 500 * kMs)},
              {0xC7, 0, ChipTime(size, 500 * kMs)}};
  p.bpMask = bp;
  p.pageProgramNs = 1400 * kUs;
  p.statusWriteNs = 5 * kMs;
  return p;
}

SpiPart W25xPart(const char* name, uint32_t size, uint8_t capacity) {
  uint8_t device = uint8_t(capacity - 1);
  SpiPart p = Modern(name, size, {Jedec(0xEF, 0x30, capacity), Rems(0xEF, device), Res({device})});
  p.erases = {{0x20, 0x1000, 120 * kMs},
              {0xD8, 0x10000, 1000 * kMs},
              {0x60, 0, ChipTime(size, 600 * kMs)},
              {0xC7, 0, ChipTime(size, 600 * kMs)}};
  p.otherWritable = 0x20;  // TB
  p.pageProgramNs = 1500 * kUs;
  return p;
}

SpiPart W25pPart(const char* name, uint32_t size, uint8_t device) {
  SpiPart p = Modern(name, size, {Rems(0xEF, device), Res({device})});
  p.erases = {{0xD8, 0x10000, 1000 * kMs}, {0xC7, 0, ChipTime(size, 600 * kMs)}};
  p.pageProgramNs = 1500 * kUs;
  return p;
}

// Parts with a second status register (0x35) holding the quad-enable bit.
SpiPart Quad(const char* name, uint32_t size, std::vector<SpiIdCommand> ids) {
  SpiPart p = Modern(name, size, std::move(ids));
  p.hasStatus2 = true;
  p.otherWritable = 0x60;  // TB, SEC (GD: BP3, BP4)
  return p;
}

SpiPart W25qPart(const char* name, uint32_t size, uint8_t capacity) {
  uint8_t device = uint8_t(capacity - 1);
  return Quad(name, size, {Jedec(0xEF, 0x40, capacity), Rems(0xEF, device), Res({device})});
}

SpiPart Gd25Part(const char* name, uint32_t size, uint8_t capacity) {
  uint8_t device = capacity == 0x10 ? 0x05 : uint8_t(capacity - 1);
  SpiPart p = Quad(name, size, {Jedec(0xC8, 0x40, capacity), Rems(0xC8, device), Res({device})});
  p.erases = ModernErases(size, 50 * kMs, 150 * kMs, 250 * kMs, 250 * kMs);
  p.pageProgramNs = 600 * kUs;
  p.statusWriteNs = 5 * kMs;
  return p;
}

// SST25VF parts: byte program, EWSR before WRSR, volatile status that powers up protected.
SpiPart Sst(const char* name, uint32_t size, uint8_t device) {
  SpiPart p;
  p.name = name;
  p.size = size;
  p.pageSize = 1;
  SpiIdCommand ab = Rems(0xBF, device);
  ab.opcode = 0xAB;
  p.ids = {Rems(0xBF, device), ab};
  p.erases = {{0x20, 0x1000, 18 * kMs}, {0x52, 0x8000, 18 * kMs}, {0x60, 0, 35 * kMs}};
  p.needsEwsr = true;
  p.bpMask = 0x0C;
  p.bpSmallestLog2 = 2;
  p.powerUpProtected = true;
  p.pageProgramNs = 20 * kUs;
  p.statusWriteNs = 10 * kUs;
  return p;
}

SpiPart Pm25Part(const char* name, uint32_t size, uint8_t device) {
  SpiPart p;
  p.name = name;
  p.size = size;
  p.ids = {Res({0x9D, device, 0x7F})};
  p.erases = {
      {0xD7, 0x1000, 40 * kMs}, {0xD8, 0x8000, 40 * kMs}, {0xC7, 0, 40 * kMs}, {0x60, 0, 40 * kMs}};
  p.bpMask = 0x0C;
  p.bpSmallestLog2 = 2;
  p.pageProgramNs = 1500 * kUs;
  return p;
}

// Older Atmel parts: product ID 0x15, sector erase 0x52, chip erase 0x62.
SpiPart AtmelF(const char* name, uint32_t size, uint8_t device) {
  SpiPart p;
  p.name = name;
  p.size = size;
  p.pageSize = 0x80;
  p.ids = {{0x15, 0, {0x1F, device}, SpiIdCommand::After::kHoldLast}};
  uint32_t sector = size <= 0x20000 ? 0x8000 : 0x10000;
  p.erases = {{0x52, sector, 600 * kMs}, {0x62, 0, ChipTime(size, 600 * kMs)}};
  p.bpMask = size <= 0x10000 ? 0x04 : 0x0C;
  p.bpSmallestLog2 = Smallest(size, sector);
  p.pageProgramNs = 2500 * kUs;
  p.statusWriteNs = 5 * kMs;
  return p;
}

SpiPart AtmelB(const char* name, uint32_t size, uint8_t device) {
  SpiPart p = Modern(name, size, {Jedec(0x1F, device, 0x01)});
  p.erases = {{0x20, 0x1000, 50 * kMs},
              {0x52, 0x8000, 250 * kMs},
              {0x60, 0, ChipTime(size, 500 * kMs)},
              {0xC7, 0, ChipTime(size, 500 * kMs)}};
  p.bpMask = 0x0C;
  p.pageProgramNs = 1500 * kUs;
  return p;
}

std::vector<SpiPart> BuildCatalogue() {
  std::vector<SpiPart> c;
  c.push_back(StM25p("M25P05", 0x10000, 0x10, 0x05, true));
  c.push_back(StM25p("M25P10", 0x20000, 0x11, 0x10, true));
  c.push_back(StM25p("M25P20", 0x40000, 0x12, 0x11, true));
  c.push_back(StM25p("M25P40", 0x80000, 0x13, 0x12, true));
  c.push_back(StM25p("M25P80", 0x100000, 0x14, 0x13, true));
  c.push_back(S25flPart("S25FL001", 0x20000, 0x10));
  c.push_back(S25flPart("S25FL002", 0x40000, 0x11));
  c.push_back(S25flPart("S25FL004", 0x80000, 0x12));
  c.push_back(Mx25Part("MX25L512", 0x10000, 0x20, 0x10, 256, 0x0C));
  c.push_back(Mx25Part("MX25L1005", 0x20000, 0x20, 0x11, 256, 0x0C));
  c.push_back(Mx25Part("MX25L2026E", 0x40000, 0x20, 0x12, 256, 0x1C));
  c.push_back(Mx25Part("MX25L4006E", 0x80000, 0x20, 0x13, 256, 0x1C));
  c.push_back(Mx25Part("MX25L8006E", 0x100000, 0x20, 0x14, 256, 0x1C));
  c.push_back(Mx25Part("MX25L5121E", 0x10000, 0x22, 0x10, 32, 0x0C));
  c.push_back(Mx25Part("MX25L102lE", 0x20000, 0x22, 0x11, 32, 0x0C));
  for (const SpiPart& base :
       {Modern("MX25V4035F", 0x80000, {Jedec(0xC2, 0x23, 0x13), Rems(0xC2, 0x12)}),
        Modern("MX25V8035F", 0x100000, {Jedec(0xC2, 0x23, 0x14), Rems(0xC2, 0x13)})}) {
    SpiPart p = base;
    p.bpMask = 0x3C;
    p.otherWritable = 0x40;  // QE
    c.push_back(p);
  }
  {
    SpiPart p = Modern("IS25LP016D", 0x100000, {Rems(0x9D, 0x14), Jedec(0x9D, 0x60, 0x15)});
    p.erases.insert(p.erases.begin(), {0xD7, 0x1000, 70 * kMs});
    p.bpMask = 0x3C;
    p.otherWritable = 0x40;  // QE
    c.push_back(p);
  }
  c.push_back(W25xPart("W25X10", 0x20000, 0x11));
  c.push_back(W25xPart("W25X20", 0x40000, 0x12));
  c.push_back(W25xPart("W25X40", 0x80000, 0x13));
  c.push_back(W25xPart("W25X80", 0x100000, 0x14));
  c.push_back(W25pPart("W25P10", 0x20000, 0x10));
  c.push_back(W25pPart("W25P20", 0x40000, 0x11));
  c.push_back(W25pPart("W25P40", 0x80000, 0x12));
  c.push_back(W25qPart("W25Q32BV/FV", 0x400000, 0x16));
  c.push_back(W25qPart("W25Q40", 0x80000, 0x13));
  c.push_back(W25qPart("W25Q80", 0x100000, 0x14));
  c.push_back(Sst("SST25VF512", 0x10000, 0x48));
  c.push_back(Sst("SST25VF010", 0x20000, 0x49));
  c.push_back(Sst("SST25VF020", 0x40000, 0x43));
  c.push_back(Sst("SST25VF040", 0x80000, 0x44));
  {
    SpiPart p = Sst("SST25VF020B", 0x40000, 0x8C);
    p.ids.insert(p.ids.begin(), Jedec(0xBF, 0x25, 0x8C));
    p.erases = {{0x20, 0x1000, 18 * kMs},
                {0x52, 0x8000, 18 * kMs},
                {0xD8, 0x10000, 18 * kMs},
                {0x60, 0, 35 * kMs},
                {0xC7, 0, 35 * kMs}};
    p.ewsrOrWren = true;
    p.hasAai = true;
    p.pageProgramNs = 10 * kUs;
    c.push_back(p);
  }
  c.push_back(Pm25Part("PM25LV512", 0x10000, 0x7B));
  c.push_back(Pm25Part("PM25LV010", 0x20000, 0x7C));
  c.push_back(Gd25Part("GD25Q512TCP", 0x10000, 0x10));
  c.push_back(Gd25Part("GD25Q10TCP", 0x20000, 0x11));
  c.push_back(Gd25Part("GD25Q21B", 0x40000, 0x12));
  c.push_back(Gd25Part("GD25Q41B", 0x80000, 0x13));
  c.push_back(Gd25Part("GD25Q80C", 0x100000, 0x14));
  c.push_back(StM25p("M25P05/c", 0x10000, 0, 0x05, false));
  c.push_back(StM25p("M25P10/c", 0x20000, 0, 0x10, false));
  c.push_back(StM25p("M25P20/c", 0x40000, 0, 0x11, false));
  c.push_back(StM25p("M25P40/c", 0x80000, 0, 0x12, false));
  c.push_back(AtmelF("AT25F512", 0x10000, 0x65));
  c.push_back(AtmelB("AT25F512B", 0x10000, 0x65));
  c.push_back(AtmelF("AT25F1024", 0x20000, 0x60));
  c.push_back(AtmelF("AT25F2048", 0x40000, 0x63));
  c.push_back(AtmelF("AT25F4096", 0x80000, 0x64));
  c.push_back(AtmelB("AT25S010N", 0x20000, 0x66));
  {
    SpiPart p = Modern("F25L01PA", 0x10000, {Jedec(0x8C, 0x30, 0x11), Rems(0x8C, 0x10)});
    c.push_back(p);
  }
  c.push_back(Quad("FM25Q08A", 0x100000, {Rems(0xA1, 0x13), Jedec(0xA1, 0x40, 0x14)}));
  c.push_back(Quad("P25Q80H", 0x100000, {Jedec(0x85, 0x60, 0x14), Rems(0x85, 0x13)}));
  c.push_back(Modern("BY25D80", 0x100000, {Jedec(0x68, 0x40, 0x14), Rems(0x68, 0x13)}));
  c.push_back(Quad("BY25Q80BS", 0x100000, {Jedec(0x68, 0x40, 0x14), Rems(0x68, 0x13)}));
  return c;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const SpiEraseCommand* SpiPart::Erase(uint8_t opcode) const {
  for (const auto& e : erases)
    if (e.opcode == opcode) return &e;
  return nullptr;
}

const SpiIdCommand* SpiPart::Id(uint8_t opcode) const {
  for (const auto& id : ids)
    if (id.opcode == opcode) return &id;
  return nullptr;
}

const std::vector<SpiPart>& SpiPartCatalogue() {
  static const std::vector<SpiPart> catalogue = BuildCatalogue();
  return catalogue;
}

const SpiPart* FindSpiPart(std::string_view name) {
  for (const auto& p : SpiPartCatalogue())
    if (p.name == name) return &p;
  for (const auto& p : SpiPartCatalogue())
    if (SameName(p.name, name)) return &p;
  return nullptr;
}

SpiPart GenericSpiPart(std::vector<uint8_t> id, uint32_t size, uint8_t readId) {
  SpiIdCommand cmd{readId, 0, std::move(id)};
  if (readId == 0x90) {
    cmd.skipBytes = 3;
    cmd.addressSelectsStart = true;
  } else if (readId == 0xAB) {
    cmd.skipBytes = 3;
  } else if (readId == 0x15) {
    cmd.after = SpiIdCommand::After::kHoldLast;
  }
  SpiPart p;
  p.name = "generic";
  p.size = size;
  p.ids = {cmd};
  p.erases = {{0x20, 0x1000, 45 * kMs},
              {0xD8, 0x10000, 150 * kMs},
              {0x60, 0, ChipTime(size, 150 * kMs)},
              {0xC7, 0, ChipTime(size, 150 * kMs)}};
  p.bpSmallestLog2 = Smallest(size, 0x10000);
  return p;
}

}  // namespace sim
