#pragma once
// The free functions through which the flasher touches hardware. They all go through the one
// driver client, which they create and own. PCI functions are addressed by bus and a
// device-function byte devfn = device << 3 | function.
// While no client is open (before OpenHardwareAccess, after CloseHardwareAccess or a failed
// opening) nothing reaches the driver: functions that report a result return 0, and reads yield 0.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/memory_view.h"

// Opening and closing.
// While the access is open this process holds the machine-wide hardware access lock
// (platform/access_lock.h); closing gives it back.
int OpenHardwareAccess();  // 1 when the driver client is open, else 0
void CloseHardwareAccess();
// The last OpenHardwareAccess found the driver but another program holding the lock; callers
// then refuse with HardwareAccessHeldElsewhereText() (one line, without its line feed).
bool HardwareAccessHeldElsewhere();
const char* HardwareAccessHeldElsewhereText();
void DetectArchitecture();
bool IsSystem64Bit();

// Mapping: the driver's view address (0 on failure). ViewOf turns it into an access object.
uint64_t MapPhysicalMemory(uint64_t physical, uint32_t length);
uint64_t MapPhysicalMemory32(uint32_t physical, uint32_t length);
std::shared_ptr<platform::MemoryView> ViewOf(uint64_t viewAddress, uint64_t length);

// I/O ports and physical memory.
uint32_t IoPortRead(uint16_t port);
int WritePhysical(uint32_t physical, uint8_t count, const uint8_t* source);
int ReadPhysicalBlock(uint32_t physical, uint32_t count, uint8_t* destination);
int WritePhysicalBlock(uint32_t physical, uint32_t count, const uint8_t* source);

// GPU registers at mmioBase + offset.
uint32_t ReadMmioDword(uint32_t offset);
uint8_t MmioReadByte(uint32_t offset);
void WriteMmioDword(uint32_t offset, uint32_t value);
void WriteMmioByte(uint32_t offset, uint8_t value);
void SetMmioBase(uint32_t physicalBase);
uint32_t GetMmioBase();

// PCI configuration through the driver (offsets 0 to 0xFF). 1 whatever the driver answered (a
// failed read gives 0).
int PciConfigReadByte(uint8_t bus, uint8_t devfn, uint8_t offset, uint8_t* value);
int PciConfigReadWord(uint8_t bus, uint8_t devfn, uint8_t offset, uint16_t* value);
int PciConfigReadDword(uint8_t bus, uint8_t devfn, uint8_t offset, uint32_t* value);
int PciConfigWriteWord(uint8_t bus, uint8_t devfn, uint8_t offset, uint16_t value);

// PLL registers behind the index/data pair at MMIO 0x08 / 0x0C. The MMIO and PLL functions do
// nothing (reads give 0) while the register base is 0.
uint32_t ReadPll(uint8_t index);
void WritePll(uint8_t index, uint32_t value);

// PCI configuration writes through the memory-mapped configuration space (offsets 0 to 0xFFF).
// 1 when written, 0 when no ECAM base is known or the driver refused the write. The address keeps
// the base's full 64 bits.
int EcamWriteByte(uint8_t bus, uint8_t devfn, uint16_t offset, uint8_t value);
int EcamWriteWord(uint8_t bus, uint8_t devfn, uint16_t offset, uint16_t value);
int EcamWriteDword(uint8_t bus, uint8_t devfn, uint16_t offset, uint32_t value);
uint64_t GetEcamBase();

// ACPI MCFG lookup and the display-adapter search.
int FindMcfgBase(uint32_t* base32, uint64_t* base64);
int GetMcfgFromFirmwareTable(uint32_t* base32, uint64_t* base64);
// tableId is the table's signature in memory order (platform::TableId("MCFG")).
std::optional<std::vector<uint8_t>> GetAcpiFirmwareTable(uint32_t tableId);
// The first "RSD PTR " structure on a 16-byte boundary of 0xE0000-0xFFFFF whose checksum (and,
// from revision 2 on, extended checksum) is right; 0 when there is none.
uint64_t FindRsdp();
// The root table's address from the registry's "ACPI BIOS" entry, 0 when there is none. The
// entry may name the RSDT or the XSDT; the table's signature says which.
uint64_t GetRsdtFromRegistry();
// Only the first bridge with VGA Enable set is searched behind; maxBus 0 means 31. The result is
// 1 also for an adapter that does not decode I/O and memory, but then neither output is written
// and the register base is left alone: callers start with "no location" and use only a location
// that came back. On systems before 6.2 a usable adapter also sets the register base.
int FindDisplayAdapter(uint8_t* bus, uint8_t* devfn, uint32_t maxBus);
int HasPciExpressCap(uint8_t bus, uint8_t devfn, uint8_t* offset);
// The walk ends at a pointer below 0x40 and after 48 entries, so a looping list cannot hang it.
int FindPciCapability(uint8_t bus, uint8_t devfn, uint8_t pointer, uint8_t id, uint8_t* offset);

// Used by the flash context and the back-ends.
uint32_t ReadPciConfigBlock(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset,
                            uint32_t length, uint8_t* destination);
void DelayMs(uint32_t ms);
uint32_t PortDelay(uint32_t count);
uint64_t MapPhysicalRange(uint64_t physical, uint32_t length);
void UnmapPhysicalRange(uint64_t viewAddress, uint32_t length);
