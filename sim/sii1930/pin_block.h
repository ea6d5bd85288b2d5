#pragma once
// Three GPU general-purpose I/O registers wired to the SiI1930's reset and program lines: a
// pad drives its line with its bit of the output register while its bit is set in both enable
// registers; otherwise the pad floats and the board's pull-up holds the line high. The block
// holds only these three registers (plain storage otherwise) and tells the controller each
// change of a line's level.
#include <cstdint>

#include "sim/register_block.h"

namespace sim {

class Sii1930;

struct SiiPinConfig {
  uint32_t enable1 = 0x198, output = 0x19C, enable2 = 0x1A0;  // register byte offsets
  uint32_t resetBit = 0, programBit = 1;
  uint32_t outputReset = 3;  // output register value at power-on
};

class SiiPinBlock final : public RegisterBlock {
 public:
  SiiPinBlock(SiiPinConfig config, Sii1930& controller);

  bool Claims(uint32_t offset) const override;
  uint32_t Read32(uint32_t offset) override;
  void Write32(uint32_t offset, uint32_t value) override;

  bool ResetLine() const { return Level(config_.resetBit); }
  bool ProgramLine() const { return Level(config_.programBit); }
  const SiiPinConfig& Config() const { return config_; }

 private:
  bool Level(uint32_t bit) const;
  void UpdateLines();

  SiiPinConfig config_;
  Sii1930& controller_;
  uint32_t enable1_ = 0, output_ = 0, enable2_ = 0;
};

}  // namespace sim
