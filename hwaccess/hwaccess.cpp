// The driver client, the system facts worked out at opening, and the register, memory, port,
// configuration and ECAM access built on them.
#include "hwaccess/hwaccess.h"

#include <memory>

#include "hwaccess/little_endian.h"
#include "hwaccess/vexa_diag_io.h"
#include "platform/services.h"

namespace {

struct State {
  std::unique_ptr<CVexaDiagIO> client;
  // The machine-wide lock while the client is open; the last opening met another holder.
  platform::HardwareAccessLock* lock = nullptr;
  bool heldElsewhere = false;
  bool system64 = false;
  uint32_t mmioBase = 0;
  uint64_t ecamBase = 0;
};

State& S() {
  static State s;
  return s;
}

CVexaDiagIO* Client() {
  return S().client.get();
}

constexpr uint32_t kPllIndex = 0x08;
constexpr uint32_t kPllData = 0x0C;

}  // namespace

namespace {

void ReleaseAccessLock() {
  State& s = S();
  if (s.lock != nullptr) s.lock->Release();
  s.lock = nullptr;
}

}  // namespace

int OpenHardwareAccess() {
  State& s = S();
  // The old client goes first, so that a failed opening leaves none behind.
  s.client.reset();
  s.ecamBase = 0;
  s.heldElsewhere = false;
  auto client = std::make_unique<CVexaDiagIO>();
  if (!client->OpenDiagDevice()) {
    ReleaseAccessLock();
    return 0;
  }
  // Taken once the driver is there, so that a machine without it still gets the driver's
  // message. A reopening keeps the lock it holds.
  if (s.lock == nullptr) {
    platform::HardwareAccessLock* lock = platform::Current().accessLock;
    if (!lock->TryAcquire()) {
      s.heldElsewhere = true;
      return 0;  // the client closes the driver again
    }
    s.lock = lock;
  }
  s.client = std::move(client);
  DetectArchitecture();
  uint32_t base32 = 0;
  uint64_t base64 = 0;
  FindMcfgBase(&base32, &base64);
  s.ecamBase = base64;
  return 1;
}

void CloseHardwareAccess() {
  S().client.reset();
  ReleaseAccessLock();
}

bool HardwareAccessHeldElsewhere() {
  return S().heldElsewhere;
}

const char* HardwareAccessHeldElsewhereText() {
  return "cannot open the hardware access: another flasher has it open on this machine; run "
         "this one again when that one has finished";
}

void DetectArchitecture() {
  uint16_t arch = platform::Current().system->NativeArchitecture();
  S().system64 = arch == platform::kArchAmd64 || arch == platform::kArchIa64;
}

bool IsSystem64Bit() {
  return S().system64;
}

uint64_t MapPhysicalMemory(uint64_t physical, uint32_t length) {
  if (!Client()) return 0;
  uint64_t view = 0;
  uint64_t second = 0;
  Client()->MapPhysical(physical, length, 1, &view, &second);
  return view;
}

uint64_t MapPhysicalMemory32(uint32_t physical, uint32_t length) {
  return MapPhysicalMemory(physical, length);
}

std::shared_ptr<platform::MemoryView> ViewOf(uint64_t viewAddress, uint64_t length) {
  if (viewAddress == 0) return nullptr;
  return platform::Current().apertures->View(viewAddress, length);
}

uint32_t IoPortRead(uint16_t port) {
  return Client() ? Client()->ReadPort(port) : 0;
}

int WritePhysical(uint32_t physical, uint8_t count, const uint8_t* source) {
  return WritePhysicalBlock(physical, count, source);
}

int ReadPhysicalBlock(uint32_t physical, uint32_t count, uint8_t* destination) {
  if (!Client()) return 0;
  Client()->ReadMemory(0, physical, destination, count);
  return 1;
}

int WritePhysicalBlock(uint32_t physical, uint32_t count, const uint8_t* source) {
  if (!Client()) return 0;
  Client()->WriteMemory(0, physical, source, count);
  return 1;
}

uint32_t ReadMmioDword(uint32_t offset) {
  uint32_t base = S().mmioBase;
  if (base == 0) return 0;
  uint8_t b[4] = {};
  ReadPhysicalBlock(base + offset, 4, b);
  return hwaccess::GetLe32(b);
}

uint8_t MmioReadByte(uint32_t offset) {
  uint32_t base = S().mmioBase;
  if (base == 0) return 0;
  uint8_t b = 0;
  ReadPhysicalBlock(base + offset, 1, &b);
  return b;
}

void WriteMmioDword(uint32_t offset, uint32_t value) {
  uint32_t base = S().mmioBase;
  if (base == 0) return;
  uint8_t b[4];
  hwaccess::PutLe32(b, value);
  WritePhysical(base + offset, 4, b);
}

void WriteMmioByte(uint32_t offset, uint8_t value) {
  uint32_t base = S().mmioBase;
  if (base == 0) return;
  WritePhysical(base + offset, 1, &value);
}

void SetMmioBase(uint32_t physicalBase) {
  S().mmioBase = physicalBase;
}

uint32_t GetMmioBase() {
  return S().mmioBase;
}

int PciConfigReadByte(uint8_t bus, uint8_t devfn, uint8_t offset, uint8_t* value) {
  uint8_t v = Client() ? Client()->ReadConfigByte(bus, devfn >> 3, devfn & 7, offset) : 0;
  if (value) *value = v;
  return Client() ? 1 : 0;
}

int PciConfigReadWord(uint8_t bus, uint8_t devfn, uint8_t offset, uint16_t* value) {
  uint16_t v = Client() ? Client()->ReadConfigWord(bus, devfn >> 3, devfn & 7, offset) : 0;
  if (value) *value = v;
  return Client() ? 1 : 0;
}

int PciConfigReadDword(uint8_t bus, uint8_t devfn, uint8_t offset, uint32_t* value) {
  uint32_t v = Client() ? Client()->ReadConfigDword(bus, devfn >> 3, devfn & 7, offset) : 0;
  if (value) *value = v;
  return Client() ? 1 : 0;
}

int PciConfigWriteWord(uint8_t bus, uint8_t devfn, uint8_t offset, uint16_t value) {
  if (!Client()) return 0;
  Client()->WriteConfigWord(bus, devfn >> 3, devfn & 7, offset, value);
  return 1;
}

uint32_t ReadPll(uint8_t index) {
  if (S().mmioBase == 0) return 0;
  uint32_t saved = ReadMmioDword(kPllIndex);
  WriteMmioByte(kPllIndex, index);
  uint32_t value = ReadMmioDword(kPllData);
  WriteMmioDword(kPllIndex, saved);
  return value;
}

void WritePll(uint8_t index, uint32_t value) {
  if (S().mmioBase == 0) return;
  WriteMmioByte(kPllIndex, index);
  WriteMmioDword(kPllData, value);
}

namespace {

int EcamWrite(uint8_t bus, uint8_t devfn, uint16_t offset, uint32_t value, uint32_t width) {
  uint64_t base = S().ecamBase;
  if (base == 0 || !Client()) return 0;
  uint64_t address = base + (uint64_t(bus) << 20) + (uint64_t(devfn) << 12) + (offset & 0xFFFu);
  uint8_t b[4];
  hwaccess::PutLe32(b, value);
  return Client()->WriteMemory(uint32_t(address >> 32), uint32_t(address), b, width) ? 1 : 0;
}

}  // namespace

int EcamWriteByte(uint8_t bus, uint8_t devfn, uint16_t offset, uint8_t value) {
  return EcamWrite(bus, devfn, offset, value, 1);
}

int EcamWriteWord(uint8_t bus, uint8_t devfn, uint16_t offset, uint16_t value) {
  return EcamWrite(bus, devfn, offset, value, 2);
}

int EcamWriteDword(uint8_t bus, uint8_t devfn, uint16_t offset, uint32_t value) {
  return EcamWrite(bus, devfn, offset, value, 4);
}

uint64_t GetEcamBase() {
  return S().ecamBase;
}
