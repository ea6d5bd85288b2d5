#include "spi_board.h"

#include <cstdio>
#include <stdexcept>

namespace spitest {
namespace {

// A block owned elsewhere, handed to a board that wants ownership.
class BlockRef final : public sim::RegisterBlock {
 public:
  explicit BlockRef(sim::RegisterBlock& b) : b_(b) {}
  bool Claims(uint32_t offset) const override { return b_.Claims(offset); }
  uint32_t Read32(uint32_t offset) override { return b_.Read32(offset); }
  void Write32(uint32_t offset, uint32_t value) override { b_.Write32(offset, value); }

 private:
  sim::RegisterBlock& b_;
};

std::string Hex(uint64_t v) {
  char s[24];
  std::snprintf(s, sizeof s, "\"0x%llX\"", static_cast<unsigned long long>(v));
  return s;
}

}  // namespace

SpiBoard::SpiBoard(const std::string& gpuKeys, const sim::SpiPart& part,
                   std::optional<sim::RomSwRegisters> regs, const char* typeTableText) {
  std::string json =
      R"([{"kind": "gpu", "rom": {"size": )" + Hex(part.size) + "}, " + gpuKeys + "}]";
  pc_ = std::make_unique<flashtest::SimPc>(json, typeTableText);
  board_ = pc_->Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
  if (!board_) throw std::logic_error("SpiBoard: no graphics board at 01:00.0");
  sim::VirtualClock& clock = pc_->Machine().Clock();
  // A slow bus: the status polls of long erases stay few, and quick in real time.
  sim::ClockCosts costs = clock.Costs();
  costs.accessNs = 10000;
  clock.SetCosts(costs);
  chip_ = std::make_unique<sim::SpiFlashChip>(part, [&clock] { return clock.NowNs(); });
  board_->ShowRomArray(&chip_->Contents());

  if (regs) {
    controller_ = std::make_unique<sim::RomSwController>(*regs, *chip_);
    board_->AddBlock(std::make_unique<BlockRef>(*controller_));
    if (regs->inSmn) {
      board_->AddIndexPair(0x208, 0x20C);
      board_->AddIndirectBlock(0x20C, std::make_unique<BlockRef>(controller_->Smn()));
    }
  } else {
    sim::SpiPinConfig pins;
    pins.chipSelect = {0x179C, 19};
    pins.clock = {0x179C, 10};
    pins.dataOut = {0x179C, 9};
    pins.dataIn = {0x17A4, 8};
    pins.registers = {{0x179C, 1u << 19}, {0x1798, 0}, {0x17A0, 0}};
    pins_ = std::make_unique<sim::SpiPinBlock>(pins, *chip_);
    board_->AddBlock(std::make_unique<BlockRef>(*pins_));
  }
  board_->AddBlock(std::make_unique<BlockRef>(smu_));
  board_->AddBlock(std::make_unique<BlockRef>(shaders_));
  gfxOffFile_ = &board_->AddIndexPair(0x38, 0x3C);
}

SpiBoard::~SpiBoard() {
  pc_.reset();
}

}  // namespace spitest
