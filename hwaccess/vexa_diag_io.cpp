#include "hwaccess/vexa_diag_io.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "hwaccess/little_endian.h"
#include "platform/services.h"

using hwaccess::GetLe32;
using hwaccess::GetLe64;
using hwaccess::PutLe16;
using hwaccess::PutLe32;
using hwaccess::PutLe64;

CVexaDiagIO::CVexaDiagIO() : CVexaDiagIO(platform::Current().driver) {}

CVexaDiagIO::CVexaDiagIO(platform::DriverTransport* transport) : transport_(transport) {}

CVexaDiagIO::~CVexaDiagIO() {
  if (opened_ && transport_) transport_->Close();
}

int CVexaDiagIO::OpenDiagDevice() {
  if (opened_) return 1;
  if (!transport_ || !transport_->Open()) return 0;
  opened_ = 1;
  return 1;
}

bool CVexaDiagIO::Send(uint32_t code, uint8_t* record, uint32_t length) {
  // A client that never opened sends nothing: there is no handle to send on.
  if (!opened_ || !transport_) return false;
  return transport_->Control(code, record, length);
}

uint32_t CVexaDiagIO::MapPhysical(uint64_t physical, uint32_t length, uint8_t flag,
                                  uint64_t* viewAddress, uint64_t* secondValue) {
  std::array<uint8_t, kMapRecordSize> r{};
  PutLe64(&r[0], physical);
  PutLe32(&r[8], length);
  r[32] = flag;
  if (!Send(kMapPhysicalCode, r.data(), kMapRecordSize)) r.fill(0);
  if (viewAddress) *viewAddress = GetLe64(&r[24]);
  if (secondValue) *secondValue = GetLe64(&r[16]);
  return GetLe32(&r[12]);
}

uint32_t CVexaDiagIO::ReadPort(uint16_t port) {
  std::array<uint8_t, kPortRecordSize> r{};
  PutLe16(&r[0], port);
  PutLe16(&r[2], 4);
  if (!Send(kReadPortCode, r.data(), kPortRecordSize)) return 0;
  return GetLe32(&r[4]);
}

namespace {

// Moves a 64-bit address held as two halves on by one piece, carrying into the high half.
void Advance(uint32_t& high, uint32_t& low, uint32_t by) {
  uint32_t next = low + by;
  if (next < low) ++high;
  low = next;
}

}  // namespace

bool CVexaDiagIO::ReadMemory(uint32_t addressHigh, uint32_t addressLow, uint8_t* destination,
                             uint32_t count) {
  uint32_t remaining = count;
  while (remaining != 0) {
    uint32_t piece = std::min(remaining, kMemoryPieceSize);
    std::array<uint8_t, kMemoryRecordSize> r{};
    PutLe32(&r[0], addressLow);
    PutLe32(&r[4], addressHigh);
    // Each request names the size of its own piece: the driver returns that many bytes.
    PutLe16(&r[8], uint16_t(piece));
    if (!Send(kReadMemoryCode, r.data(), kMemoryRecordSize)) return false;
    std::memcpy(destination, &r[12], piece);
    destination += piece;
    remaining -= piece;
    Advance(addressHigh, addressLow, kMemoryPieceSize);
  }
  return true;
}

bool CVexaDiagIO::WriteMemory(uint32_t addressHigh, uint32_t addressLow, const uint8_t* source,
                              uint32_t count) {
  uint32_t remaining = count;
  while (remaining != 0) {
    uint32_t piece = std::min(remaining, kMemoryPieceSize);
    std::array<uint8_t, kMemoryRecordSize> r{};
    PutLe32(&r[0], addressLow);
    PutLe32(&r[4], addressHigh);
    PutLe16(&r[8], uint16_t(piece));
    std::memcpy(&r[12], source, piece);
    if (!Send(kWriteMemoryCode, r.data(), kMemoryRecordSize)) return false;
    source += piece;
    remaining -= piece;
    Advance(addressHigh, addressLow, piece);
  }
  return true;
}

uint32_t CVexaDiagIO::ReadConfig(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset,
                                 uint8_t width) {
  std::array<uint8_t, kConfigRecordSize> r{};
  r[0] = bus;
  r[1] = device;
  r[2] = function;
  r[3] = width;
  r[4] = offset;
  if (!Send(kReadConfigCode, r.data(), kConfigRecordSize)) return 0;
  return GetLe32(&r[6]);
}

uint8_t CVexaDiagIO::ReadConfigByte(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset) {
  return uint8_t(ReadConfig(bus, device, function, offset, 1));
}

uint16_t CVexaDiagIO::ReadConfigWord(uint8_t bus, uint8_t device, uint8_t function,
                                     uint8_t offset) {
  return uint16_t(ReadConfig(bus, device, function, offset, 2));
}

uint32_t CVexaDiagIO::ReadConfigDword(uint8_t bus, uint8_t device, uint8_t function,
                                      uint8_t offset) {
  return ReadConfig(bus, device, function, offset, 4);
}

uint32_t CVexaDiagIO::WriteConfigWord(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset,
                                      uint32_t value) {
  std::array<uint8_t, kConfigRecordSize> r{};
  r[0] = bus;
  r[1] = device;
  r[2] = function;
  r[3] = 2;
  r[4] = offset;
  PutLe16(&r[6], uint16_t(value));
  return Send(kWriteConfigCode, r.data(), kConfigRecordSize) ? 0xFFFFFFFFu : 0u;
}
