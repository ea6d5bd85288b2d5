#pragma once
// The small I2C EEPROM behind the chip's own I2C engine: three registers (control/status,
// count, data FIFO), transfers of at most 16 bytes, one-byte word addresses from 0.
#include <cstdint>

#include "flash/backends/backends.h"

namespace flash {

class HwI2cRom : public CHwI2CRom {
 public:
  static constexpr uint32_t kControl = 0x3E0, kCount = 0x3E4, kData = 0x3E8;
  static constexpr uint32_t kStatusError = 1, kStatusNack = 2, kStatusDone = 4;
  static constexpr uint32_t kStart = 0x100, kStop = 0x200, kReceive = 0x400, kGo = 0x1000;
  static constexpr int kPolls = 20000, kAttempts = 20000;
  static constexpr uint64_t kChunk = 16, kPage = 8;
  // Transfer kinds: a whole transfer, start without stop, stop without start.
  static constexpr uint32_t kWhole = 0, kOpen = 1, kClose = 2;

  using CHwI2CRom::CHwI2CRom;

  // Bytes read in whole pieces (a piece the EEPROM left unacknowledged is not counted).
  uint64_t Read(uint8_t* buffer, uint64_t length) override;
  // Bytes sent in pages the EEPROM took; with verify, the leading bytes of those that read
  // back as written (a write-protected part takes every page and keeps its old bytes).
  uint64_t Write(const uint8_t* source, uint64_t length, bool verify) override;

  void SetPrescaler(uint32_t value) { count_base = value << 24; }
  void SetControlBase(uint32_t value) { control_base = value << 16; }
  uint32_t GetCountBase() const { return count_base; }
  uint32_t GetControlBase() const { return control_base; }
  void SetDeviceAddress(uint8_t a) { device_address = a; }
  uint8_t GetDeviceAddress() const { return device_address; }

  bool WaitStatus();
  void Finish();
  // True when every piece went through.
  bool WriteBytes(uint64_t length, const uint8_t* data, uint32_t kind);
  bool ReadBytes(uint64_t length, uint8_t* buffer, uint32_t kind, uint64_t* got);
  uint8_t WriteChunk(uint64_t length, const uint8_t* data, uint32_t kind);

  uint32_t control_base = 0x0C0C0000;
  uint32_t count_base = 0x30000000;
  uint8_t nack = 0, done = 0;
  // The last transfer ended with the error bit, or with no outcome within the polls.
  uint8_t failed = 0;
  uint8_t device_address = 0xA0;

 private:
  void Reset();
};

}  // namespace flash
