#pragma once
// The parallel JEDEC flash back-end (ROM type 3): a byte-wide flash or EEPROM behind the ROM
// aperture, driven with the software command sequences (unlock at 0x5555 and 0x2AAA).
//
// Some boards wire the ROM's data and address lines to the GPU in another order. With
// `swizzled` set, every command byte goes out through dataMap and every command address
// through addrHi / addrLo, so that the chip sees them on its own lines; what the chip drives
// back (its ID bytes) arrives permuted and is decoded through the inverse map. Image bytes
// and their read-back need neither: the GPU reads the ROM through the same wiring.
#include <array>
#include <cstdint>

#include "flash/backends/backends.h"

namespace flash {

class CJedecParallelFlash final : public CParallelFlash {
 public:
  explicit CJedecParallelFlash(CFlash* owner);

  // Maker code in the low byte, device code in the high byte; 0xFFFF without a ROM aperture.
  uint16_t ReadId() override;
  // Bytes found blank from address 0.
  uint64_t BulkErase() override;
  // One aperture block read once the chip answers with its array; 0 when the range leaves the
  // ROM or the chip stays busy (error 1).
  uint64_t Read(uint8_t* buffer, uint64_t address, uint64_t length) override;
  // Bytes written: byte programming when pageSize is 0, else whole pages (no data: 0xFF).
  uint64_t Write(const uint8_t* data, uint64_t address, uint64_t length) override;

  // Byte value to aperture byte, its inverse, and the aperture address halves of a chip
  // address: addrHi[x >> 8] | addrLo[x & 0xFF]. Rebuilt at the start of every operation.
  std::array<uint8_t, 256> dataMap{};
  std::array<uint8_t, 256> dataUnmap{};
  std::array<uint16_t, 256> addrHi{};
  std::array<uint16_t, 256> addrLo{};

 private:
  void BuildTables();
  uint32_t Aperture(uint16_t chipAddress) const;
  void Command(uint16_t chipAddress, uint8_t value);
  void Unlock();
  uint64_t WriteBytes(const uint8_t* data, uint64_t address, uint64_t length);
  uint64_t WritePages(const uint8_t* data, uint64_t address, uint64_t length);
  // Leading bytes of [address, address + n) that read back as expected (0xFF without data).
  uint64_t MatchingPrefix(const uint8_t* data, uint64_t address, uint64_t n);
  void Pause();
  // Two reads of `address` in a row agree (no toggling status) within the erase's time limit.
  bool WaitUntilReadable(uint64_t address);
};

}  // namespace flash
