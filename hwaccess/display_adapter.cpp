// The display adapter behind the VGA-enabled bridge, and PCI capability lists.
#include "hwaccess/hwaccess.h"
#include "platform/services.h"

namespace {

constexpr uint16_t kGpuVendor = 0x1002;
constexpr uint8_t kPciExpressCapId = 0x10;
constexpr uint8_t kCapabilityPointer = 0x34;
// The capability area starts after the standard header; 48 entries of 4 bytes fill it, so a
// longer walk can only be going round a loop.
constexpr uint8_t kFirstCapability = 0x40;
constexpr int kMaxCapabilities = 48;

// The function's vendor/device dword, when something answers there.
bool Present(uint8_t bus, uint8_t devfn, uint32_t* id) {
  return PciConfigReadDword(bus, devfn, 0x00, id) && *id != 0xFFFFFFFFu;
}

uint32_t ReadDword(uint8_t bus, uint8_t devfn, uint8_t offset) {
  uint32_t v = 0;
  PciConfigReadDword(bus, devfn, offset, &v);
  return v;
}

// The first PCI-to-PCI bridge with VGA Enable set in its bridge control register.
bool FindVgaBridge(uint32_t maxBus, uint8_t* bridgeBus, uint8_t* bridgeDevfn) {
  for (uint32_t bus = 0; bus < maxBus && bus <= 0xFF; ++bus) {
    for (uint8_t device = 0; device < 32; ++device) {
      uint8_t devfn = uint8_t(device << 3);
      uint32_t id = 0;
      if (!Present(uint8_t(bus), devfn, &id)) continue;
      uint32_t classCode = ReadDword(uint8_t(bus), devfn, 0x08);
      if ((classCode >> 24) != 0x06 || ((classCode >> 16) & 0xFF) != 0x04) continue;
      uint32_t control = (ReadDword(uint8_t(bus), devfn, 0x3C) >> 16) & 0xFF;
      if (control & 0x08) {
        *bridgeBus = uint8_t(bus);
        *bridgeDevfn = devfn;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

int FindDisplayAdapter(uint8_t* bus, uint8_t* devfn, uint32_t maxBus) {
  if (maxBus == 0) maxBus = 31;
  bool newerSystem = platform::Current().system->IsWindows62OrLater();
  uint8_t bridgeBus = 0;
  uint8_t bridgeDevfn = 0;
  if (!FindVgaBridge(maxBus, &bridgeBus, &bridgeDevfn)) return 0;

  uint32_t buses = ReadDword(bridgeBus, bridgeDevfn, 0x18);
  uint32_t secondary = (buses >> 8) & 0xFF;
  uint32_t subordinate = (buses >> 16) & 0xFF;
  for (uint32_t b = secondary; b <= subordinate; ++b) {
    for (uint8_t device = 0; device < 32; ++device) {
      uint8_t at = uint8_t(device << 3);
      uint32_t id = 0;
      if (!Present(uint8_t(b), at, &id) || (id & 0xFFFF) != kGpuVendor) continue;
      uint32_t classCode = ReadDword(uint8_t(b), at, 0x08);
      if (((classCode >> 8) & 0xFF) != 0 || (classCode >> 24) != 0x03 ||
          ((classCode >> 16) & 0xFF) != 0x00) {
        continue;
      }
      // Found, but not decoding: report it without a location the caller could use.
      uint32_t command = ReadDword(uint8_t(b), at, 0x04);
      if ((command & 3) != 3) return 1;
      uint8_t baseClass = 0;
      PciConfigReadByte(uint8_t(b), at, 0x0B, &baseClass);
      if (baseClass != 3) return 1;
      uint32_t bar = ReadDword(uint8_t(b), at, 0x18);
      // Newer systems set the base at start-up right after the search.
      if (!newerSystem) SetMmioBase(bar & 0xFFFF0000u);
      if (bus) *bus = uint8_t(b);
      if (devfn) *devfn = at;
      return 1;
    }
  }
  return 0;
}

int HasPciExpressCap(uint8_t bus, uint8_t devfn, uint8_t* offset) {
  uint8_t pointer = 0;
  PciConfigReadByte(bus, devfn, kCapabilityPointer, &pointer);
  return FindPciCapability(bus, devfn, pointer, kPciExpressCapId, offset);
}

int FindPciCapability(uint8_t bus, uint8_t devfn, uint8_t pointer, uint8_t id, uint8_t* offset) {
  for (int step = 0; step < kMaxCapabilities && pointer >= kFirstCapability; ++step) {
    uint8_t capId = 0;
    uint8_t next = 0;
    PciConfigReadByte(bus, devfn, pointer, &capId);
    PciConfigReadByte(bus, devfn, uint8_t(pointer + 1), &next);
    if (capId == id) {
      if (offset) *offset = pointer;
      return 1;
    }
    pointer = next;
  }
  return 0;
}
