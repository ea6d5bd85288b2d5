/*
 * Stores three registers, derives two line levels from them and passes both to the controller at
 * construction and after every register write. The controller acts on reset only when its level
 * changes, so repeating an unchanged level does not restart it.
 */
#include "sim/sii1930/pin_block.h"

#include "sim/sii1930/controller.h"

namespace sim {

SiiPinBlock::SiiPinBlock(SiiPinConfig config, Sii1930& controller)
    : config_(config), controller_(controller), output_(config.outputReset) {
  // Both enables are still zero, so this first update reports both lines high whatever the output
  // register holds.
  UpdateLines();
}

bool SiiPinBlock::Claims(uint32_t offset) const {
  return offset == config_.enable1 || offset == config_.output || offset == config_.enable2;
}

uint32_t SiiPinBlock::Read32(uint32_t offset) {
  if (offset == config_.enable1) return enable1_;
  if (offset == config_.enable2) return enable2_;
  return output_;
}

void SiiPinBlock::Write32(uint32_t offset, uint32_t value) {
  if (offset == config_.enable1)
    enable1_ = value;
  else if (offset == config_.enable2)
    enable2_ = value;
  else
    output_ = value;
  UpdateLines();
}

bool SiiPinBlock::Level(uint32_t bit) const {
  uint32_t mask = 1u << (bit % 32);
  bool driven = (enable1_ & mask) && (enable2_ & mask);
  return driven ? (output_ & mask) != 0 : true;
}

void SiiPinBlock::UpdateLines() {
  // Program first: a reset released in the same write samples the program line as it now is.
  controller_.SetProgramLine(ProgramLine());
  controller_.SetResetLine(ResetLine());
}

}  // namespace sim
