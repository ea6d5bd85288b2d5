#pragma once
// Firmware update of the SiI1930 microcontroller: its flash is erased, programmed and summed
// through the controller's I2C registers, with every access a GPIO I2C bus transfer (the
// register number in place of the EEPROM address). Two GPU GPIO pads drive the controller's
// reset and program lines; it takes commands while the program line is low. Progress and
// failures go to standard output.
#include <array>
#include <cstddef>
#include <cstdint>

#include "flash/backends/backends.h"

namespace flash {

class CSii1930Updater final : public CSii1930Update {
 public:
  using CSii1930Update::CSii1930Update;

  // Start below 0x4000: program `length` bytes at that flash address (`source` holds the
  // firmware from address 0; start 0 erases first) and return the count programmed. Start
  // 0x4000 or above: the finishing command; `length` on success, 0 on failure. With
  // versionOnly: the firmware version word, nothing programmed.
  uint64_t Write(uint64_t start, uint64_t length, const uint8_t* source) override;
  // Nothing is read: the controller's flash is not readable over its registers.
  uint64_t Read(uint64_t offset, uint64_t length, uint8_t* destination) override;
  uint32_t Checksum(const uint8_t* data, uint64_t length) override { return Adler32(data, length); }
  uint32_t ChecksumRom(uint64_t start, uint64_t length) override {
    return DeviceChecksum(start, length);
  }

  // Reset and program pin numbers from a VBIOS image of `size` bytes (pins already known stay).
  bool FindPins(const uint8_t* image, size_t size);
  static int32_t MapPinType(int32_t identifier);
  static uint32_t Adler32(const uint8_t* data, uint64_t length);
  // The controller's checksum of flash [start, start + length); 0 on a bus failure.
  uint32_t DeviceChecksum(uint64_t start, uint64_t length);
  bool Erase();
  uint16_t ReadVersion();

  static constexpr uint64_t kFinishStart = 0x4000;

  uint32_t attempt = 0;
  uint32_t resends = 0;
  std::array<uint8_t, 14> commandBlock{};
  uint16_t version = 0;

 private:
  struct PinSet {
    uint32_t enable1, output, enable2;
  };
  bool WriteByte(uint8_t reg, uint8_t value);
  // One byte from `reg`: true when it arrived.
  bool ReadByte(uint8_t reg, uint8_t* value);
  void SetOutput(const PinSet& set, uint32_t mask, bool high);
  uint64_t Program(uint64_t start, uint64_t length, const uint8_t* source);
  uint64_t Finish(uint64_t length, const PinSet& set, uint32_t resetMask, uint32_t programMask,
                  uint32_t enable1, uint32_t enable2);
};

}  // namespace flash
