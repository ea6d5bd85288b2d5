/*
 * Keeps a PCI function's configuration space as a byte array with two masks beside it, one for
 * bits that writes may change and one for bits that a written 1 clears. Setup code stores through
 * SetRaw, which ignores both masks, while ConfigWrite sends each byte through WriteByte, which
 * applies them. BAR addresses are not cached: Decode reads the command and base registers from the
 * same array each time, so a configuration write affects the very next decode.
 */
#include "sim/pci_function.h"

#include <stdexcept>

namespace sim {
namespace {

bool IsPowerOfTwo(uint64_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

}  // namespace

PciFunction::PciFunction(uint16_t vendorId, uint16_t deviceId, uint32_t classCode, uint8_t revision,
                         uint8_t headerType) {
  SetRaw(pci::kVendorId, 2, vendorId);
  SetRaw(pci::kDeviceId, 2, deviceId);
  SetRaw(pci::kRevision, 1, revision);
  // The three class bytes lie at 0x09 to 0x0B, lowest first: 0x030200 stores 0x00, 0x02, 0x03.
  SetRaw(pci::kClassCode, 1, classCode & 0xFF);
  SetRaw(pci::kClassCode + 1, 2, classCode >> 8 & 0xFFFF);
  SetRaw(pci::kHeaderType, 1, headerType);

  // I/O, memory, bus master, parity, SERR, interrupt disable.
  SetWritable(pci::kCommand, 2, 0x0547);
  // Parity error, system error, master / target aborts, signalled parity.
  SetClearOnWrite(pci::kStatus, 2, 0xF900);
  SetWritable(0x0C, 2, 0xFFFF);  // cache line size, latency timer
  SetWritable(pci::kInterruptLine, 1, 0xFF);
  // Bit 7 is the multi-function flag, so it is masked off: header type 0x81 is still a bridge.
  if ((headerType & 0x7F) == 1) {
    SetWritable(pci::kPrimaryBus, 4, 0xFFFFFFFF);
    SetWritable(0x1C, 2, 0xF0F0);      // I/O base / limit
    SetWritable(0x20, 4, 0xFFF0FFF0);  // memory base / limit
    // The 1 in the low nibble of base and limit announces 64-bit addressing. The write mask on the
    // next line leaves those nibbles read-only.
    SetRaw(0x24, 4, 0x00010001);       // 64-bit prefetchable window
    SetWritable(0x24, 4, 0xFFF0FFF0);
    SetWritable(0x28, 8, 0xFFFFFFFF);  // prefetchable upper halves
    SetWritable(0x2C, 4, 0xFFFFFFFF);
    SetWritable(pci::kBridgeControl, 2, 0x0FFF);
  }
}

// Assembles the value little-endian. Bytes past the end read as 0xFF, so four bytes at 0xFFE have
// 0xFFFF in the upper half. The cap at 4 keeps the shift below 32.
uint32_t PciFunction::Raw(uint16_t offset, unsigned width) const {
  uint32_t v = 0;
  for (unsigned i = 0; i < width && i < 4; ++i) {
    unsigned at = offset + i;
    uint32_t b = at < pci::kConfigSize ? config_[at] : 0xFF;
    v |= b << (8 * i);
  }
  return v;
}

void PciFunction::SetRaw(uint16_t offset, unsigned width, uint32_t value) {
  for (unsigned i = 0; i < width && i < 4; ++i)
    if (offset + i < pci::kConfigSize) config_[offset + i] = uint8_t(value >> (8 * i));
}

void PciFunction::SetWritable(uint16_t offset, unsigned width, uint32_t mask) {
  // Width up to 8 so that a pair of dwords can be set with one call; the mask repeats.
  for (unsigned i = 0; i < width; ++i)
    if (offset + i < pci::kConfigSize) writable_[offset + i] = uint8_t(mask >> (8 * (i % 4)));
}

void PciFunction::SetClearOnWrite(uint16_t offset, unsigned width, uint32_t mask) {
  for (unsigned i = 0; i < width && i < 4; ++i)
    if (offset + i < pci::kConfigSize) clearOnWrite_[offset + i] = uint8_t(mask >> (8 * i));
}

uint32_t PciFunction::ConfigRead(uint16_t offset, unsigned width) {
  return Raw(offset, width);
}

void PciFunction::ConfigWrite(uint16_t offset, unsigned width, uint32_t value) {
  for (unsigned i = 0; i < width && i < 4; ++i)
    if (offset + i < pci::kConfigSize) WriteByte(uint16_t(offset + i), uint8_t(value >> (8 * i)));
}

// Bits outside the writable mask keep their value, then written ones clear the bits in the clear
// mask. With clear mask 0xF9 and no writable bits, writing 0x40 over 0x41 leaves 0x01. Because the
// clearing comes last, it wins for a bit in both masks.
void PciFunction::WriteByte(uint16_t offset, uint8_t value) {
  uint8_t w = writable_[offset];
  uint8_t b = uint8_t((config_[offset] & ~w) | (value & w));
  b = uint8_t(b & ~(value & clearOnWrite_[offset]));
  config_[offset] = b;
}

uint32_t PciFunction::BarRead(int, uint64_t, unsigned width) {
  return AllOnes(width);
}

void PciFunction::BarWrite(int, uint64_t, unsigned, uint32_t) {}

// The header type must be set before this runs, since it decides between two BARs and six. A
// 64-bit BAR cannot start at the last index, as its upper half needs the next register.
void PciFunction::DefineBar(int index, uint64_t size, bool is64, bool prefetchable) {
  const int bars = IsBridge() ? 2 : 6;
  if (index < 0 || index >= bars || (is64 && index + 1 >= bars))
    throw std::invalid_argument("PciFunction::DefineBar: bad index");
  if (!IsPowerOfTwo(size) || size < 16)
    throw std::invalid_argument("PciFunction::DefineBar: size must be a power of two >= 16");
  if (!is64 && size > 0x80000000u)
    throw std::invalid_argument("PciFunction::DefineBar: a 32-bit BAR holds at most 2 GiB");
  // A 64-bit BAR takes two registers; neither may belong to another BAR.
  if ((index > 0 && bar64_[index - 1]) || (is64 && barSize_[index + 1] != 0))
    throw std::invalid_argument("PciFunction::DefineBar: overlaps a 64-bit BAR");
  const uint16_t at = uint16_t(pci::kBar0 + 4 * index);
  uint32_t type = (is64 ? 0x4u : 0u) | (prefetchable ? 0x8u : 0u);
  SetRaw(at, 4, type);
  // The address bits below the size stay read-only, which is how software finds the size. For 1
  // MiB, 64-bit and prefetchable, writing all ones reads back 0xFFF0000C, the low nibble being the
  // type bits.
  const uint64_t mask = ~(size - 1);
  SetWritable(at, 4, uint32_t(mask) & 0xFFFFFFF0u);
  barSize_[index] = size;
  bar64_[index] = is64;
  if (is64) {
    SetRaw(at + 4, 4, 0);
    SetWritable(uint16_t(at + 4), 4, uint32_t(mask >> 32));
  }
}

void PciFunction::DefineRom(uint32_t size) {
  if (!IsPowerOfTwo(size) || size < 0x800)
    throw std::invalid_argument("PciFunction::DefineRom: size must be a power of two >= 2 KiB");
  SetRaw(RomBarOffset(), 4, 0);
  // Bit 0, the enable bit, is writable along with the address bits: a 64 KiB ROM gets the mask
  // 0xFFFF0001. The register starts at 0, so the ROM decodes nothing until it is enabled.
  SetWritable(RomBarOffset(), 4, (~(size - 1) & 0xFFFFF800u) | 1u);
  barSize_[kRomBar] = size;
}

uint8_t PciFunction::AddCapability(uint8_t id, std::span<const uint8_t> body) {
  const unsigned at = nextCapability_;
  if (at + 2 + body.size() > 0x100)
    throw std::invalid_argument("PciFunction::AddCapability: no room in the capability area");
  SetRaw(uint16_t(at), 1, id);
  SetRaw(uint16_t(at + 1), 1, 0);
  for (size_t i = 0; i < body.size(); ++i) SetRaw(uint16_t(at + 2 + i), 1, body[i]);
  // The first capability is linked from the header's pointer, later ones from the next-pointer
  // byte of the one before, so the list runs in the order of the calls.
  if (lastCapability_ == 0)
    SetRaw(pci::kCapabilityPointer, 1, at);
  else
    SetRaw(uint16_t(lastCapability_ + 1), 1, at);
  lastCapability_ = uint8_t(at);
  SetRaw(pci::kStatus, 2, Raw(pci::kStatus, 2) | pci::kStatusCapabilities);
  nextCapability_ = uint8_t((at + 2 + body.size() + 3) & ~3u);
  return uint8_t(at);
}

// Returns 0 for an index out of range and also for the upper register of a 64-bit BAR, whose size
// is never set. Callers use 0 as the test for no BAR here.
uint64_t PciFunction::BarSize(int bar) const {
  return bar >= 0 && bar <= kRomBar ? barSize_[bar] : 0;
}

bool PciFunction::BarIs64(int bar) const {
  return bar >= 0 && bar < 6 && bar64_[bar];
}

uint64_t PciFunction::BarAddress(int bar) const {
  if (BarSize(bar) == 0) return 0;
  if (bar == kRomBar) return Raw(RomBarOffset(), 4) & 0xFFFFF800u;
  const uint16_t at = uint16_t(pci::kBar0 + 4 * bar);
  uint64_t address = Raw(at, 4) & 0xFFFFFFF0u;
  if (bar64_[bar]) address |= uint64_t(Raw(uint16_t(at + 4), 4)) << 32;
  return address;
}

void PciFunction::AssignBar(int bar, uint64_t address) {
  const uint64_t size = BarSize(bar);
  if (size == 0) return;
  // Works as an alignment because sizes are powers of two: for size 0x1000, 0x12345678 becomes
  // 0x12345000.
  address &= ~(size - 1);
  if (bar == kRomBar) {
    // SetRaw replaces the whole register, so the enable bit is read first and put back.
    uint32_t enable = Raw(RomBarOffset(), 4) & 1u;
    SetRaw(RomBarOffset(), 4, uint32_t(address) | enable);
    return;
  }
  const uint16_t at = uint16_t(pci::kBar0 + 4 * bar);
  SetRaw(at, 4, (uint32_t(address) & 0xFFFFFFF0u) | (Raw(at, 4) & 0xFu));
  if (bar64_[bar]) SetRaw(uint16_t(at + 4), 4, uint32_t(address >> 32));
}

void PciFunction::SetSubsystem(uint16_t vendorId, uint16_t id) {
  // In a bridge header these offsets hold the upper half of the prefetchable limit, which must not
  // be overwritten.
  if (IsBridge()) return;
  SetRaw(pci::kSubsystemVendorId, 2, vendorId);
  SetRaw(pci::kSubsystemId, 2, id);
}

void PciFunction::SetMultiFunction(bool on) {
  uint32_t type = Raw(pci::kHeaderType, 1);
  SetRaw(pci::kHeaderType, 1, on ? (type | 0x80) : (type & 0x7F));
}

// BARs are tried in index order with the ROM last, so where ranges overlap the lowest index
// answers.
std::optional<PciFunction::Hit> PciFunction::Decode(uint64_t address, unsigned width) const {
  if (!(Command() & pci::kCommandMemory)) return std::nullopt;
  for (int bar = 0; bar <= kRomBar; ++bar) {
    const uint64_t size = barSize_[bar];
    if (size == 0) continue;
    // The ROM needs its own enable bit in addition to the command register's memory bit.
    if (bar == kRomBar && !(Raw(RomBarOffset(), 4) & 1u)) continue;
    const uint64_t base = BarAddress(bar);
    // An unassigned BAR (base 0) decodes nothing; low memory belongs to RAM.
    if (base == 0) continue;
    // The whole access must fit: with size 0x1000, offset 0xFFE and width 4 reach 0x1002 and miss.
    // Subtracting the base avoids computing base + size, which could overflow.
    if (address >= base && address - base + width <= size) return Hit{bar, address - base};
  }
  return std::nullopt;
}

}  // namespace sim
