#pragma once
// A simulated PC with one graphics board at 01:00.0 that carries an SPI flash chip, wired the
// way its generation wires it: behind a ROM_SW controller of a register set (ROM control and
// ROM_SW registers behind the 0x208/0x20C pair for the SMN set), or on four bare GPIO pins.
// The ROM window shows the chip's array. Every board also has the SMU mailbox, the GFX-off
// state register behind the 0x38/0x3C pair and the shader-array configuration registers.
//
// The boards are built from machine-file text through the "gpu" kind's "spi", "smu",
// "gfx_off" and "shader_arrays" keys (docs/sim-machine.md), so these tests go through the
// documented format; the parts are the board's own.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "sim/board/gpu_board.h"
#include "sim/spi/flash_chip.h"
#include "sim/spi/pin_block.h"
#include "sim/spi/rom_sw.h"
#include "sim/spi/smu_mailbox.h"
#include "support/sim_pc.h"

namespace spitest {

class SpiBoard {
 public:
  // `gpuKeys`: the board's machine-file keys besides kind, ROM and SPI ("device_id", ...).
  // The part is named by its catalogue name. Without a register set the chip sits on the
  // software-SPI pins of the built-in table.
  SpiBoard(const std::string& gpuKeys, const sim::SpiPart& part,
           std::optional<sim::RomSwRegisters> regs, const char* typeTableText = nullptr);
  // The devices of a machine file whose first device is the board; relative contents paths of
  // its chip are found beside the file.
  explicit SpiBoard(const std::filesystem::path& machineFile, const char* typeTableText = nullptr);
  ~SpiBoard();

  flashtest::SimPc& Pc() { return *pc_; }
  flash::CFlash& Ctx() { return pc_->Ctx(); }
  sim::GpuBoard& Board() { return *board_; }
  sim::SpiFlashChip& Chip() { return *board_->SpiChip(); }
  sim::RomSwController* Controller() { return board_->RomSw(); }
  sim::SpiPinBlock* Pins() { return board_->SpiPins(); }
  // A board from a machine file may lack these; asking for a missing one throws.
  sim::SmuMailbox& Smu() { return Need(board_->Smu()); }
  sim::GpuRegisterFile& GfxOffFile() { return Need(board_->IndexPairFile(sim::kGfxOffDataReg)); }
  uint64_t NowNs() { return pc_->Machine().Clock().NowNs(); }

  // The machine-file text of the constructor's board (the "spi" object and the rest).
  static std::string DeviceJson(const std::string& gpuKeys, const sim::SpiPart& part,
                                std::optional<sim::RomSwRegisters> regs);

 private:
  template <class T>
  static T& Need(T* part) {
    if (!part) throw std::logic_error("SpiBoard: the board lacks that part");
    return *part;
  }
  void Build(const std::string& devices, const char* typeTableText);

  std::unique_ptr<flashtest::SimPc> pc_;
  sim::GpuBoard* board_ = nullptr;
};

}  // namespace spitest
