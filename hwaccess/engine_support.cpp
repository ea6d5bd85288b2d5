// Configuration block reads, delays and mappings used by the flash context and the back-ends.
#include "hwaccess/hwaccess.h"
#include "platform/services.h"

namespace {

// The settling read that follows each configuration byte.
constexpr uint16_t kSettlePort = 0x3B4;
// A port whose read costs one bus cycle and has no side effect.
constexpr uint16_t kDelayPort = 0xCFC;

}  // namespace

uint32_t ReadPciConfigBlock(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset,
                            uint32_t length, uint8_t* destination) {
  uint8_t devfn = uint8_t((device & 0x1F) << 3 | (function & 7));
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t at = uint32_t(offset) + i;
    uint8_t value = 0;
    // The driver's configuration request reaches offsets 0 to 0xFF only; bytes beyond read as a
    // failed read does rather than wrapping onto the header.
    if (at <= 0xFF) PciConfigReadByte(bus, devfn, uint8_t(at), &value);
    IoPortRead(kSettlePort);
    destination[i] = value;
  }
  return length;
}

void DelayMs(uint32_t ms) {
  platform::Clock& clock = *platform::Current().clock;
  uint64_t frequency = clock.PerformanceFrequency();
  if (frequency == 0) return;
  uint64_t start = clock.PerformanceCounter();
  for (;;) {
    uint64_t elapsed = clock.PerformanceCounter() - start;
    // elapsed * 1000 / frequency without overflowing on long waits.
    uint64_t elapsedMs = elapsed / frequency * 1000 + elapsed % frequency * 1000 / frequency;
    if (elapsedMs > ms) return;
  }
}

uint32_t PortDelay(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) IoPortRead(kDelayPort);
  return count;
}

uint64_t MapPhysicalRange(uint64_t physical, uint32_t length) {
  return IsSystem64Bit() ? MapPhysicalMemory(physical, length)
                         : MapPhysicalMemory32(uint32_t(physical), length);
}

// Mapped ranges stay mapped until the process ends; the driver offers no release.
void UnmapPhysicalRange(uint64_t, uint32_t) {}
