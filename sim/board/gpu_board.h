#pragma once
// A graphics board as the PCI bus sees it: display-class identity, a register aperture with a
// register file, and the expansion ROM that shows the board's ROM chip.
//
// The register file holds plain dwords (writes stick) unless an offset is described otherwise:
// read-only straps that keep their value whatever is written, index/data pairs whose data
// register reaches a second register file chosen by the index register, and register blocks
// (sim/register_block.h) that claim their own offsets. Every access reaches the board through
// the machine's views and driver requests, so the machine's access log holds all of them.
//
// A board may also carry the parts a machine file names (docs/sim-machine.md, "Graphics
// boards"): an SPI flash chip behind a ROM_SW controller or on bare GPIO pins, whose array the
// ROM window shows, the SMU mailbox and the shader-array configuration registers. The board
// owns them, so they live exactly as long as it does, and it writes the chip's contents file
// back on Flush() and at destruction.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "sim/device_kinds.h"
#include "sim/parallel/rom_socket.h"
#include "sim/pci_function.h"
#include "sim/register_block.h"
#include "sim/rom_window.h"
#include "sim/sii1930/controller.h"
#include "sim/sii1930/pin_block.h"
#include "sim/spi/flash_chip.h"
#include "sim/spi/pin_block.h"
#include "sim/spi/rom_sw.h"
#include "sim/spi/smu_mailbox.h"

namespace sim {

class I2cParts;

// A register file: plain storage with read-only offsets.
class GpuRegisterFile {
 public:
  uint32_t Read(uint32_t offset) const;
  void Write(uint32_t offset, uint32_t value);
  // Initial value; a read-only register keeps it.
  void Set(uint32_t offset, uint32_t value, bool readOnly = false);

 private:
  std::map<uint32_t, uint32_t> values_;
  std::set<uint32_t> readOnly_;
};

class GpuBoard : public PciFunction {
 public:
  struct Identity {
    uint16_t vendorId = 0x1002;
    uint16_t deviceId = 0x6810;
    uint8_t revision = 0;
    uint32_t classCode = 0x030000;
    uint16_t subsystemVendorId = 0, subsystemId = 0;
  };
  struct RegisterAperture {
    int bar = 5;  // 5, or 2 (then 64-bit: BAR 2 and 3 together)
    uint64_t size = 0x80000;
  };

  GpuBoard(const Identity& identity, const RegisterAperture& aperture);
  ~GpuBoard() override;

  // ROM contents behind the expansion-ROM BAR (size a power of two, at least 2 KiB; bytes past
  // the contents read 0xFF). Without a ROM the board has no expansion-ROM BAR.
  void SetRom(uint32_t size, std::vector<uint8_t> contents);
  const std::vector<uint8_t>& Rom() const { return rom_; }

  // The ROM window shows this array instead (an SPI flash chip's contents, which the board's
  // ROM controller reads); nullptr goes back to the fixed contents.
  void ShowRomArray(const std::vector<uint8_t>* array) { romArray_ = array; }

  GpuRegisterFile& Registers() { return registers_; }
  // An index/data pair at these two offsets; returns the file behind the data register.
  GpuRegisterFile& AddIndexPair(uint32_t indexOffset, uint32_t dataOffset);
  // The file behind the pair whose data register is at `dataOffset`, or nullptr.
  GpuRegisterFile* IndexPairFile(uint32_t dataOffset);
  // A block behind the pair whose data register is at `dataOffset` (the pair must exist): it
  // claims index values as its offsets before the pair's file does.
  void AddIndirectBlock(uint32_t dataOffset, std::unique_ptr<RegisterBlock> block);
  // Blocks are asked in the order they were added; the first that claims an offset has it.
  void AddBlock(std::unique_ptr<RegisterBlock> block);
  // Direct register access (no bus, no log), as the board's own logic sees it.
  uint32_t RegisterRead(uint32_t offset);
  void RegisterWrite(uint32_t offset, uint32_t value);

  // Parts the board owns. The chip's array shows in the ROM window. A ROM_SW controller claims
  // its aperture registers; one whose set lies in SMN space is reached through the 0x208/0x20C
  // index/data pair (added when the board does not have it yet). The pin block, the mailbox
  // and the shader-array registers are register blocks. Each is attached at most once; the
  // controller and the pins need the chip first.
  void AttachSpiChip(std::unique_ptr<SpiFlashChip> chip);
  void AttachRomSw(RomSwRegisters regs);
  void AttachSpiPins(SpiPinConfig pins);
  void AttachSmu(std::unique_ptr<SmuMailbox> smu);
  void AttachShaderArrays(std::unique_ptr<ShaderArrayConfig> arrays);
  // A parallel flash that the ROM window reaches for reads and writes, in place of the fixed
  // contents; a board carries either it or the SPI chip.
  void AttachParallelRom(std::unique_ptr<ParallelRomSocket> socket);
  // The SiI1930 controller and the pads of its reset and program lines (a register block). The
  // controller is the board's; whatever I2C bus front end the board has carries it.
  void AttachSii1930(std::unique_ptr<Sii1930> controller, SiiPinConfig pins);
  // The I2C bus with its devices; its GPIO lines and engine become register blocks.
  void AttachI2c(std::unique_ptr<I2cParts> i2c);
  // A device that answers the ROM window byte by byte (reads and writes) in place of the
  // array; it may refer to the chip, which outlives it.
  void AttachRomDevice(std::unique_ptr<RomWindowDevice> device);
  RomWindowDevice* RomDevice() { return romDevice_.get(); }
  // nullptr for a part the board does not carry.
  SpiFlashChip* SpiChip() { return chip_.get(); }
  RomSwController* RomSw() { return romSw_.get(); }
  SpiPinBlock* SpiPins() { return pins_.get(); }
  SmuMailbox* Smu() { return smu_.get(); }
  ShaderArrayConfig* ShaderArrays() { return shaders_.get(); }
  ParallelRomSocket* ParallelRom() { return parallel_.get(); }
  ParallelFlashChip* ParallelChip() { return parallel_ ? &parallel_->Chip() : nullptr; }
  Sii1930* Sii() { return sii_.get(); }
  SiiPinBlock* SiiPins() { return siiPins_.get(); }
  I2cParts* I2c() { return i2c_.get(); }

  uint8_t AddCapabilityBytes(uint8_t id, const std::vector<uint8_t>& body) {
    return AddCapability(id, body);
  }

  uint32_t BarRead(int bar, uint64_t offset, unsigned width) override;
  void BarWrite(int bar, uint64_t offset, unsigned width, uint32_t value) override;
  // Writes the chip's contents file when it changed.
  std::vector<std::filesystem::path> Flush() override;

 private:
  struct IndexPair {
    uint32_t indexOffset = 0, dataOffset = 0;
    uint32_t index = 0;
    GpuRegisterFile file;
    std::vector<std::unique_ptr<RegisterBlock>> blocks;
  };

  // Declared before the register lists, whose blocks refer to them, so that they go last.
  std::unique_ptr<SpiFlashChip> chip_;
  std::unique_ptr<RomSwController> romSw_;
  std::unique_ptr<SpiPinBlock> pins_;
  std::unique_ptr<SmuMailbox> smu_;
  std::unique_ptr<ShaderArrayConfig> shaders_;
  std::unique_ptr<ParallelRomSocket> parallel_;
  std::unique_ptr<Sii1930> sii_;
  std::unique_ptr<SiiPinBlock> siiPins_;
  std::unique_ptr<I2cParts> i2c_;
  std::unique_ptr<RomWindowDevice> romDevice_;

  int registerBar_;
  GpuRegisterFile registers_;
  std::vector<std::unique_ptr<IndexPair>> pairs_;
  std::vector<std::unique_ptr<RegisterBlock>> blocks_;
  std::vector<uint8_t> rom_;
  const std::vector<uint8_t>* romArray_ = nullptr;
};

// The GFX-off state register behind the 0x38/0x3C index/data pair (bit 0: GFX off enabled).
inline constexpr uint32_t kGfxOffIndexReg = 0x38, kGfxOffDataReg = 0x3C;
inline constexpr uint32_t kGfxOffState = 0x3B10028;
// The pair through which the SMN register space is reached.
inline constexpr uint32_t kSmnIndexReg = 0x208, kSmnDataReg = 0x20C;

// Machine-file factory of the "gpu" kind (keys in docs/sim-machine.md, "Graphics boards").
std::unique_ptr<PciFunction> MakeGpuBoard(const DeviceConfig& config);

}  // namespace sim
