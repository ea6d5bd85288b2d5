#pragma once
// One PCI function as the hardware presents it: 4 KiB of configuration space with the standard
// header's semantics (read-only identity, a command register whose decode bits gate the BARs,
// write-1-to-clear status bits, base address registers that read back their size mask after a
// write of all ones, the expansion-ROM BAR with its enable bit, a capability list).
//
// Device models derive from it: the constructor describes the header (DefineBar, DefineRom,
// AddCapability, SetWritable), and the hooks BarRead / BarWrite receive the memory accesses
// that the function's BARs decode at the time of the access. A model that wants to see or
// change configuration accesses overrides ConfigRead / ConfigWrite and calls the base for
// the rest.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

// Bar index used for the expansion ROM in the BAR hooks and BarAddress / BarSize.
constexpr int kRomBar = 6;

// The value of a read nothing answers (the bus floats high), width bytes of it; also the mask
// that keeps width bytes of a dword.
constexpr uint32_t AllOnes(unsigned width) {
  return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

namespace pci {
constexpr uint16_t kVendorId = 0x00, kDeviceId = 0x02, kCommand = 0x04, kStatus = 0x06;
constexpr uint16_t kRevision = 0x08, kClassCode = 0x09, kHeaderType = 0x0E, kBar0 = 0x10;
constexpr uint16_t kSubsystemVendorId = 0x2C, kSubsystemId = 0x2E, kRomBar = 0x30;
constexpr uint16_t kCapabilityPointer = 0x34, kInterruptLine = 0x3C;
// Type 1 (bridge) header.
constexpr uint16_t kPrimaryBus = 0x18, kSecondaryBus = 0x19, kSubordinateBus = 0x1A;
constexpr uint16_t kBridgeRomBar = 0x38, kBridgeControl = 0x3E;
constexpr uint16_t kCommandIo = 1 << 0, kCommandMemory = 1 << 1, kCommandBusMaster = 1 << 2;
constexpr uint16_t kStatusCapabilities = 1 << 4;
constexpr uint16_t kBridgeControlVgaEnable = 1 << 3;
constexpr uint16_t kConfigSize = 0x1000;
}  // namespace pci

class PciFunction {
 public:
  // classCode: base class << 16 | subclass << 8 | programming interface.
  PciFunction(uint16_t vendorId, uint16_t deviceId, uint32_t classCode, uint8_t revision = 0,
              uint8_t headerType = 0);
  virtual ~PciFunction() = default;
  PciFunction(const PciFunction&) = delete;
  PciFunction& operator=(const PciFunction&) = delete;

  // Configuration access, offset 0 to 0xFFF, width 1, 2 or 4 (bytes past 0xFFF read as ones
  // and are not written). Unaligned accesses are taken byte by byte.
  virtual uint32_t ConfigRead(uint16_t offset, unsigned width);
  virtual void ConfigWrite(uint16_t offset, unsigned width, uint32_t value);

  // Memory accesses that a BAR (or the expansion ROM, bar kRomBar) decodes; offset is from the
  // BAR's current base, width 1, 2 or 4. Defaults: reads all ones, writes are dropped.
  virtual uint32_t BarRead(int bar, uint64_t offset, unsigned width);
  virtual void BarWrite(int bar, uint64_t offset, unsigned width, uint32_t value);

  // Writes persistent contents (chips) back to their files. Returns the files that could not be
  // written; each still holds what it held before, and the contents stay to be written again.
  virtual std::vector<std::filesystem::path> Flush() { return {}; }

  // Which BAR decodes [address, address + width) now, from the current BAR values and the
  // command register's memory bit (and the ROM BAR's enable bit).
  struct Hit {
    int bar;
    uint64_t offset;
  };
  std::optional<Hit> Decode(uint64_t address, unsigned width) const;

  // Current base address of a BAR (64-bit BARs combined), 0 for an undefined one.
  uint64_t BarAddress(int bar) const;
  uint64_t BarSize(int bar) const;  // 0: not implemented
  bool BarIs64(int bar) const;
  uint16_t Command() const { return uint16_t(Raw(pci::kCommand, 2)); }
  bool IsBridge() const { return (Raw(pci::kHeaderType, 1) & 0x7F) == 1; }
  uint16_t RomBarOffset() const { return IsBridge() ? pci::kBridgeRomBar : pci::kRomBar; }

  // Firmware-time setup (the machine assigns addresses and enables decoding before the
  // programs run). AssignBar keeps the BAR's type bits and drops address bits below its size.
  void AssignBar(int bar, uint64_t address);
  void SetCommand(uint16_t command) { SetRaw(pci::kCommand, 2, command); }
  void SetSubsystem(uint16_t vendorId, uint16_t id);
  void SetMultiFunction(bool on);

  // Raw storage, no side effects and no write masks.
  uint32_t Raw(uint16_t offset, unsigned width) const;
  void SetRaw(uint16_t offset, unsigned width, uint32_t value);

 protected:
  // Memory BAR of `size` bytes (a power of two, at least 16) at index 0-5; a 64-bit BAR takes
  // index and index + 1.
  void DefineBar(int index, uint64_t size, bool is64 = false, bool prefetchable = false);
  // Expansion-ROM BAR of `size` bytes (a power of two, at least 2 KiB).
  void DefineRom(uint32_t size);
  // Appends a capability (id, next pointer, then body) to the list; returns its offset.
  uint8_t AddCapability(uint8_t id, std::span<const uint8_t> body);
  // Bits that configuration writes may change, per byte of [offset, offset + width).
  void SetWritable(uint16_t offset, unsigned width, uint32_t mask);
  // Bits that a write of 1 clears.
  void SetClearOnWrite(uint16_t offset, unsigned width, uint32_t mask);

 private:
  void WriteByte(uint16_t offset, uint8_t value);

  std::array<uint8_t, pci::kConfigSize> config_{};
  std::array<uint8_t, pci::kConfigSize> writable_{};
  std::array<uint8_t, pci::kConfigSize> clearOnWrite_{};
  std::array<uint64_t, 7> barSize_{};  // index kRomBar is the expansion ROM
  std::array<bool, 6> bar64_{};
  uint8_t nextCapability_ = 0x40;
  uint8_t lastCapability_ = 0;
};

}  // namespace sim
