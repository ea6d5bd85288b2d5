#pragma once
// Datasheet facts of the SPI NOR flash parts a simulated board can carry: how each one answers
// its identification commands, its array and program-buffer sizes, its erase commands, its
// status-register layout and protection, and its typical busy times. SpiFlashChip
// (sim/spi/flash_chip.h) behaves as the part describes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One identification command the part answers.
struct SpiIdCommand {
  uint8_t opcode = 0x9F;
  uint8_t skipBytes = 0;       // address or dummy bytes clocked in before the ID comes out
  std::vector<uint8_t> bytes;  // the ID bytes, in the order they come out
  // After the last byte the sequence starts again (kCycle) or its last byte repeats.
  enum class After { kCycle, kHoldLast } after = After::kCycle;
  // 0x90-style: address bit 0 set starts the sequence at its second byte (device ID first).
  bool addressSelectsStart = false;
};

struct SpiEraseCommand {
  uint8_t opcode = 0;
  uint32_t size = 0;    // bytes erased around the address (a power of two); 0 = whole array
  uint64_t timeNs = 0;  // typical busy time
};

struct SpiPart {
  std::string name;
  uint32_t size = 0;
  // Page program (0x02) latches data into a buffer of this size and wraps inside it; 1 for the
  // parts that program a single byte per command.
  uint32_t pageSize = 256;
  std::vector<SpiIdCommand> ids;
  std::vector<SpiEraseCommand> erases;  // sector, block and chip erase commands

  // Status write (0x01) is accepted only as the command right after EWSR (0x50) ...
  bool needsEwsr = false;
  // ... or, on parts that also take it, after WREN (0x06).
  bool ewsrOrWren = false;
  // Auto-address-increment word program (0xAD): two bytes per command, WRDI ends the mode.
  bool hasAai = false;
  // Second status register: read with 0x35, written as the second byte of 0x01; bit 1 is
  // the quad-enable bit.
  bool hasStatus2 = false;

  // Status register 1: bit 0 busy, bit 1 write-enable latch, the block-protect bits from bit 2
  // (bpMask), srwdMask (SRWD / SRP / BPL / WPEN: with WP# asserted, status writes are refused).
  uint8_t bpMask = 0x1C;
  uint8_t srwdMask = 0x80;
  uint8_t otherWritable = 0;  // further status-1 bits a status write changes (TB, QE, ...)
  uint8_t status2Writable = 0x02;
  // Block protection covers the top of the array: BP = 1 protects size >> bpSmallestLog2,
  // each further step doubles it, the highest BP value protects everything.
  uint8_t bpSmallestLog2 = 3;
  // The block-protect bits come up all set at power-up, and the status register is volatile.
  bool powerUpProtected = false;

  uint64_t pageProgramNs = 700000;
  uint64_t statusWriteNs = 10000000;
  uint64_t aaiWordNs = 10000;

  // The erase command of this opcode, or nullptr.
  const SpiEraseCommand* Erase(uint8_t opcode) const;
  const SpiIdCommand* Id(uint8_t opcode) const;
};

// Every catalogued part, in the order of the engine's part rows.
const std::vector<SpiPart>& SpiPartCatalogue();
// The catalogued part of this name (compared without regard to case), or nullptr.
const SpiPart* FindSpiPart(std::string_view name);

// A part known only by its JEDEC-style ID and size, for machine files that describe a chip
// the catalogue lacks: it answers `readId` (0x9F, 0x90, 0xAB or 0x15) with `id`, has 256-byte
// pages, 4 KiB (0x20) and 64 KiB (0xD8) erase, chip erase 0xC7 / 0x60 and three BP bits.
SpiPart GenericSpiPart(std::vector<uint8_t> id, uint32_t size, uint8_t readId = 0x9F);

}  // namespace sim
