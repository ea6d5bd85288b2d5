#pragma once
// A parallel flash chip on a graphics board, reached through the board's ROM window for reads
// and writes. The board may wire the chip's data and address lines to the window in another
// order: window data bit j drives chip line data[j], window address bit k (k < 16) drives chip
// address line address[k]; window address bits from 16 on go straight through. What the chip
// stores therefore depends on the wiring, but a byte written through the window reads back
// through it unchanged; the chip's commands and its ID bytes only make sense on its own lines.
#include <array>
#include <cstdint>
#include <memory>

#include "sim/parallel/flash_chip.h"

namespace sim {

struct ParallelWiring {
  std::array<uint8_t, 8> data{0, 1, 2, 3, 4, 5, 6, 7};
  std::array<uint8_t, 16> address{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

  static ParallelWiring Straight() { return {}; }
  // The permuted layout of the boards that swap ROM lines (docs/sim-machine.md).
  static ParallelWiring Swizzled();
  // Both lists are permutations.
  bool Valid() const;
  bool IsStraight() const;

  uint32_t ChipAddress(uint64_t windowOffset) const;
  uint8_t ToChip(uint8_t windowByte) const;
  uint8_t ToWindow(uint8_t chipByte) const;
};

class ParallelRomSocket {
 public:
  ParallelRomSocket(std::unique_ptr<ParallelFlashChip> chip, ParallelWiring wiring);

  // Window accesses of 1 to 4 bytes, taken byte by byte from the lowest address (the chip is
  // eight bits wide).
  uint32_t WindowRead(uint64_t offset, unsigned width);
  void WindowWrite(uint64_t offset, unsigned width, uint32_t value);

  ParallelFlashChip& Chip() { return *chip_; }
  const ParallelFlashChip& Chip() const { return *chip_; }
  const ParallelWiring& Wiring() const { return wiring_; }

 private:
  std::unique_ptr<ParallelFlashChip> chip_;
  ParallelWiring wiring_;
};

}  // namespace sim
