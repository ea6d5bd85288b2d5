#pragma once
// A simulated PC with one graphics board at 01:00.0 that carries an SPI flash chip, wired the
// way its generation wires it: behind a ROM_SW controller of a register set (ROM control and
// ROM_SW registers behind the 0x208/0x20C pair for the SMN set), or on four bare GPIO pins.
// The ROM window shows the chip's array. Every board also has the SMU mailbox, the GFX-off
// state register behind the 0x38/0x3C pair and the shader-array configuration registers.
#include <memory>
#include <optional>
#include <string>

#include "sim/gpu_board.h"
#include "sim/spi_flash_chip.h"
#include "sim/spi_pin_block.h"
#include "sim/spi_rom_sw.h"
#include "sim/spi_smu_mailbox.h"
#include "support/sim_pc.h"

namespace spitest {

class SpiBoard {
 public:
  // `gpuKeys`: the board's machine-file keys besides kind and ROM ("device_id", ...).
  // Without a register set the chip sits on the software-SPI pins of the built-in table.
  SpiBoard(const std::string& gpuKeys, const sim::SpiPart& part,
           std::optional<sim::RomSwRegisters> regs, const char* typeTableText = nullptr);
  ~SpiBoard();

  flashtest::SimPc& Pc() { return *pc_; }
  flash::CFlash& Ctx() { return pc_->Ctx(); }
  sim::GpuBoard& Board() { return *board_; }
  sim::SpiFlashChip& Chip() { return *chip_; }
  sim::RomSwController* Controller() { return controller_.get(); }
  sim::SpiPinBlock* Pins() { return pins_.get(); }
  sim::SmuMailbox& Smu() { return smu_; }
  sim::ShaderArrayConfig& Shaders() { return shaders_; }
  sim::GpuRegisterFile& GfxOffFile() { return *gfxOffFile_; }
  uint64_t NowNs() { return pc_->Machine().Clock().NowNs(); }

 private:
  // Declared first so they outlive the machine, whose board refers to them.
  std::unique_ptr<sim::SpiFlashChip> chip_;
  std::unique_ptr<sim::RomSwController> controller_;
  std::unique_ptr<sim::SpiPinBlock> pins_;
  sim::SmuMailbox smu_;
  sim::ShaderArrayConfig shaders_;
  std::unique_ptr<flashtest::SimPc> pc_;
  sim::GpuBoard* board_ = nullptr;
  sim::GpuRegisterFile* gfxOffFile_ = nullptr;
};

}  // namespace spitest
