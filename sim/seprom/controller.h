#pragma once
// The serial-ROM controller of older graphics chips: an SPI master in front of a serial
// EEPROM/flash, set up through two control registers and driven through the ROM window.
//
// Registers (byte offsets in the register aperture, or index values behind the bridge chip's
// index/data pair):
// - SEPROM_CNTL1 (0x1C0): bits 0-7 the command form (0x01 and 0x02 the opcode alone, 0x08 the
//   opcode and the byte written to the window, 0x10 the opcode and one byte read back), bit 9
//   a page transfer of bits 16-23 + 1 bytes, bit 13 the opcode with the address byte of
//   SEPROM_CNTL2 and two zero bytes, bits 24-31 the SPI clock divider (clock = reference /
//   (divider + 1)). Bits 8 and 12 read busy: 8 while bytes are being shifted, 12 while a page
//   transfer waits for its bytes; writes to them are ignored. Other bits are kept as written.
// - SEPROM_CNTL2 (0x1C4): bits 16-23 the opcode, bits 24-31 the address byte.
// - Behind the bridge only, index 0x30: bit 7 drives the chip's WP# high (clear: asserted).
//
// Each write of SEPROM_CNTL1 arms one transaction, shaped by the value written, that the next
// window access runs: a window write runs the armed command (with no form bits it programs the
// written byte at its address; a page transfer collects consecutive window writes and sends
// them as one program command when the last arrives); a window read runs an armed status
// read. Any other window read is a plain array read (a READ command that goes on while the
// addresses are consecutive), and a window write with nothing armed is dropped: the window is
// read-only otherwise. Time: every byte shifted takes 8 SPI clocks of virtual time; a window
// read waits for its bytes, a window write is posted and the busy bits show the shifting.
#include <cstdint>
#include <vector>

#include "sim/register_block.h"
#include "sim/rom_window.h"

namespace sim {

class SpiFlashChip;
class VirtualClock;

struct SepromKnobs {
  bool busyStuck = false;  // bit 8 reads set whatever happens
};

struct SepromTransaction {
  uint32_t cntl1 = 0;
  std::vector<uint8_t> out;  // opcode first
  bool readsByte = false;
  uint8_t in = 0xFF;
};

class SepromController final : public RegisterBlock, public RomWindowDevice {
 public:
  static constexpr uint32_t kCntl1 = 0x1C0, kCntl2 = 0x1C4, kWriteProtect = 0x30;
  static constexpr uint32_t kShifting = 0x100, kPageWaiting = 0x1000;

  // `bridge`: reached through the bridge's pair, which also drives WP# (asserted until
  // index 0x30 bit 7 is set). Without a clock nothing takes time.
  SepromController(SpiFlashChip& chip, VirtualClock* clock, bool bridge,
                   uint64_t referenceHz = 100000000, uint32_t cntl1 = 0x09000400);

  bool Claims(uint32_t offset) const override;
  uint32_t Read32(uint32_t offset) override;
  void Write32(uint32_t offset, uint32_t value) override;
  uint8_t RomRead(uint64_t offset) override;
  void RomWrite(uint64_t offset, uint8_t value) override;

  SepromKnobs& Knobs() { return knobs_; }
  uint64_t SpiClockHz() const;
  // Commands run (not the plain array reads); the most recent tens of thousands.
  const std::vector<SepromTransaction>& Transactions() const { return transactions_; }
  void ClearTransactions() { transactions_.clear(); }
  uint64_t DroppedWrites() const { return dropped_; }
  uint64_t ArrayReadBytes() const { return arrayBytes_; }

 private:
  uint64_t Now() const;
  void WaitIdle();
  bool Shifting() const;
  uint64_t ShiftNs(uint64_t bytes) const;
  void EndStream();
  uint8_t Run(std::vector<uint8_t> out, bool readsByte);
  uint8_t ArrayRead(uint64_t offset);

  SpiFlashChip& chip_;
  VirtualClock* clock_;
  bool bridge_;
  uint64_t referenceHz_;
  SepromKnobs knobs_;
  uint32_t cntl1_, cntl2_ = 0, writeProtect_ = 0;
  bool armed_ = false;
  std::vector<uint8_t> page_;
  uint64_t pageAddress_ = 0;
  uint64_t busyUntil_ = 0;
  bool streaming_ = false;
  uint64_t streamNext_ = 0;
  uint64_t dropped_ = 0, arrayBytes_ = 0;
  std::vector<SepromTransaction> transactions_;
};

}  // namespace sim
