#pragma once
// General-purpose I/O registers wired to the four lines of an SPI flash chip, for software
// that bit-bangs SPI mode 0: chip select low starts a command and high ends it; the chip
// samples data-out on the rising clock edge (most significant bit first) and changes its
// data-in line after the falling edge, so the bit can be read while the clock is high.
// Each pin is a bit of one of the block's registers; a register not named by a pin is plain
// storage. While chip select is high the data-in line floats high.
//
// On a GPIO block a pad drives its line only while the block owns it (its bit set in the owner,
// or mask, register; a clear bit hands it to a hardware function) and its output is enabled (its
// bit set in the enable register). A line nobody drives rests at its idle level: chip select
// pulled high, clock and data out low. The input register shows the data-in line either way.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim/register_block.h"

namespace sim {

class SpiFlashChip;

struct SpiPin {
  uint32_t reg = 0;     // register byte offset
  uint32_t bit = 0;     // bit number
  bool invert = false;  // the line level is the inverse of the register bit
};

struct SpiPinConfig {
  SpiPin chipSelect, clock, dataOut, dataIn;  // dataOut: to the chip; dataIn: from the chip
  // Offsets the block answers besides the pins' registers, with their reset values (the pins'
  // registers may be listed too, for a reset value other than 0).
  std::map<uint32_t, uint32_t> registers;
  // When set: a pad whose bit is clear in this register is handed to a hardware function and
  // does not drive the line (chip select then reads high, clock low).
  std::optional<uint32_t> ownerReg;
  // When set: an output pad drives its line only while its bit is set here (output enable).
  std::optional<uint32_t> enableReg;
};

class SpiPinBlock final : public RegisterBlock {
 public:
  SpiPinBlock(SpiPinConfig config, SpiFlashChip& chip);

  bool Claims(uint32_t offset) const override;
  uint32_t Read32(uint32_t offset) override;
  void Write32(uint32_t offset, uint32_t value) override;

  // Register value without bus effects, and a back-door set that also moves the lines.
  uint32_t Peek(uint32_t offset) const;
  void Poke(uint32_t offset, uint32_t value) { Write32(offset, value); }

  uint64_t RisingEdges() const { return risingEdges_; }
  const SpiPinConfig& Config() const { return config_; }

 private:
  bool Level(const SpiPin& pin, bool idle) const;
  void UpdateLines();

  SpiPinConfig config_;
  SpiFlashChip& chip_;
  std::map<uint32_t, uint32_t> regs_;
  bool cs_ = true, clk_ = false;
  uint8_t inByte_ = 0;
  int inBits_ = 0;
  uint8_t outByte_ = 0xFF;
  int outBit_ = 0;
  bool loadNext_ = false;
  uint64_t risingEdges_ = 0;
};

}  // namespace sim
