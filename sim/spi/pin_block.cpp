#include "sim/spi/pin_block.h"

#include "sim/spi/flash_chip.h"

namespace sim {

SpiPinBlock::SpiPinBlock(SpiPinConfig config, SpiFlashChip& chip)
    : config_(std::move(config)), chip_(chip), regs_(config_.registers) {
  for (const SpiPin* p : {&config_.chipSelect, &config_.clock, &config_.dataOut, &config_.dataIn})
    regs_.try_emplace(p->reg, 0);
  if (config_.ownerReg) regs_.try_emplace(*config_.ownerReg, 0);
  if (config_.enableReg) regs_.try_emplace(*config_.enableReg, 0);
  // The reset levels: a chip select that comes up low selects nothing until it has been high.
  cs_ = Level(config_.chipSelect, true);
  clk_ = Level(config_.clock, false);
}

bool SpiPinBlock::Claims(uint32_t offset) const {
  return regs_.count(offset) != 0;
}

uint32_t SpiPinBlock::Peek(uint32_t offset) const {
  auto it = regs_.find(offset);
  return it == regs_.end() ? 0 : it->second;
}

bool SpiPinBlock::Level(const SpiPin& pin, bool idle) const {
  if (config_.ownerReg && !((Peek(*config_.ownerReg) >> pin.bit) & 1)) return idle;
  if (config_.enableReg && !((Peek(*config_.enableReg) >> pin.bit) & 1)) return idle;
  bool bit = (Peek(pin.reg) >> pin.bit) & 1;
  return bit != pin.invert;
}

uint32_t SpiPinBlock::Read32(uint32_t offset) {
  uint32_t v = Peek(offset);
  const SpiPin& in = config_.dataIn;
  if (offset == in.reg) {
    bool line = cs_ ? true : ((outByte_ >> (7 - outBit_)) & 1) != 0;
    bool bit = line != in.invert;
    v = (v & ~(1u << in.bit)) | (uint32_t(bit) << in.bit);
  }
  return v;
}

void SpiPinBlock::Write32(uint32_t offset, uint32_t value) {
  auto it = regs_.find(offset);
  if (it == regs_.end()) return;
  it->second = value;
  UpdateLines();
}

void SpiPinBlock::UpdateLines() {
  bool cs = Level(config_.chipSelect, true);
  bool clk = Level(config_.clock, false);
  bool mosi = Level(config_.dataOut, false);
  if (!cs && cs_) {
    cs_ = false;
    chip_.Select();
    inByte_ = 0;
    inBits_ = 0;
    outByte_ = chip_.OutputByte();
    outBit_ = 0;
    loadNext_ = false;
  }
  if (!cs_ && clk != clk_) {
    if (clk) {
      ++risingEdges_;
      inByte_ = uint8_t(inByte_ << 1 | (mosi ? 1 : 0));
      if (++inBits_ == 8) {
        chip_.Transfer(inByte_);
        inBits_ = 0;
        inByte_ = 0;
        loadNext_ = true;
      }
    } else {
      // The chip moves its output to the next bit after the falling edge.
      if (loadNext_) {
        outByte_ = chip_.OutputByte();
        loadNext_ = false;
      }
      outBit_ = inBits_;
    }
  }
  clk_ = clk;
  if (cs && !cs_) {
    cs_ = true;
    chip_.Deselect(inBits_ == 0);
  }
}

}  // namespace sim
