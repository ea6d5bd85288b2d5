#pragma once
// The GPU's ROM_SW controller: a hardware SPI master that runs one transaction on the ROM's
// SPI flash from a command word (up to four bytes), up to 256 data bytes and a control word,
// plus the ROM control registers and the GPIO pads the flash lines share. One model serves
// every register set; a set names the offsets and, for the chips that have it, puts the ROM
// control and ROM_SW registers into the SMN space behind the board's indirect index/data pair.
//
// Register behaviour:
// - ROM_SW_COMMAND: byte 0 of the SPI command in bits 0-7, byte 1 in bits 24-31, byte 2 in
//   bits 16-23, byte 3 in bits 8-15.
// - ROM_SW_DATA: 64 dwords. Data sent to the chip is taken four bytes per dword, the first in
//   bits 24-31; bytes read from the chip are stored four per dword, the first in bits 0-7.
// - ROM_SW_CNTL: bits 0-15 the data length (at most 256), bits 16-17 the command length - 1,
//   the read bit (0x40000, or 0x80000 on the gpiopad set) makes the data phase a read. The
//   write of this register runs the transaction: chip select falls, the command and data go
//   out (or the data comes in), chip select rises.
// - ROM_SW_STATUS: reads 0 while the transaction runs and kDone once it has completed, after
//   a configurable number of reads; the processor clears it by writing 0.
// - ROM control registers and pads: storage; the pads are also the lines of the software-SPI
//   path (chip select pad_a bit 19, clock pad_a bit 10, data out pad_a bit 9, data in pad_y
//   bit 8), which drive while their bits are set in the pad mask and pad enable registers.
//
// The controller's lines reach the chip only while the bus is the controller's: software
// control selected in the ROM control register (bits 26-27 = 1; the other values leave the bus
// to the ROM reader), on the gpiopad set also the override bit (bit 3) of the second ROM control
// register, and the controller's four pads handed over by the GPIO block (their bits clear in
// the pad mask register: 0x80700 on the base and SMN sets, 0x780 on the later ones). Otherwise a
// transaction still runs and completes, but the chip sees no chip select and every data byte
// comes in at the idle level of the data-in line (0xFF).
#include <cstdint>
#include <vector>

#include "sim/register_block.h"
#include "sim/spi/pin_block.h"

namespace sim {

class SpiFlashChip;

struct RomSwRegisters {
  uint32_t padMask = 0, padEn = 0, padA = 0, padY = 0;
  uint32_t romCtl = 0;
  bool hasRomCtl2 = false;
  uint32_t romCtl2 = 0;
  uint32_t swCntl = 0, swStatus = 0, swCommand = 0, swData = 0;
  uint32_t readBit = 0x40000;
  // The controller's pads (bits of the pad registers) and the bits of the second ROM control
  // register that must be set as well for it to own the bus.
  uint32_t pads = 0x80700;
  uint32_t romCtl2Override = 0;
  // ROM control and ROM_SW registers live in SMN space (pads stay in the register aperture).
  bool inSmn = false;

  static RomSwRegisters Base();
  static RomSwRegisters Smn();
  static RomSwRegisters PellamSet1();
  static RomSwRegisters PellamSet2();
  static RomSwRegisters PellamSet3();
  static RomSwRegisters GpioPad();
};

// The register sets by the names machine files use for them ("base", "smn", "pellam1",
// "pellam2", "pellam3", "gpiopad").
struct NamedRomSwRegisters {
  const char* name;
  RomSwRegisters regs;
};
const std::vector<NamedRomSwRegisters>& RomSwRegisterSets();

struct RomSwKnobs {
  uint32_t pollsToComplete = 2;  // status reads that still return 0 after the control write
  bool neverCompletes = false;   // the transaction never runs and the status stays 0
  bool statusStuck = false;      // the status reads stuckValue whatever is written
  uint32_t stuckValue = 1;
};

// What one transaction did, with the pad and ROM control registers as they were while it ran.
struct RomSwTransaction {
  uint32_t control = 0, command = 0;
  std::vector<uint8_t> commandBytes, dataOut, dataIn;
  uint32_t romCtl = 0, romCtl2 = 0, padMask = 0, padEn = 0, padA = 0;
  bool reachedChip = false;  // the controller owned the bus
};

class RomSwController final : public RegisterBlock {
 public:
  static constexpr uint32_t kDone = 1;

  RomSwController(RomSwRegisters regs, SpiFlashChip& chip);

  // The register-aperture face: the pads, and the other registers unless they are in SMN.
  bool Claims(uint32_t offset) const override;
  uint32_t Read32(uint32_t offset) override;
  void Write32(uint32_t offset, uint32_t value) override;

  // The SMN face, for the board's indirect index/data pair: SMN addresses of this controller.
  // Claims nothing for a set that is not in SMN.
  RegisterBlock& Smn() { return smn_; }

  // Chips whose data window is split: bytes from `firstByte` on sit at `base` + (i - firstByte)
  // instead (the registers at the old place are no longer the controller's).
  void SplitDataWindow(uint32_t firstByte, uint32_t base);

  RomSwKnobs& Knobs() { return knobs_; }
  // The most recent transactions (a long run keeps the last tens of thousands).
  const std::vector<RomSwTransaction>& Transactions() const { return transactions_; }
  void ClearTransactions() { transactions_.clear(); }
  // Register value without side effects (any register of the set, either space).
  uint32_t Peek(uint32_t offset) const;
  // Back-door set of a pad or ROM control register (reset values of a board).
  void Poke(uint32_t offset, uint32_t value);
  SpiPinBlock& Pins() { return pins_; }
  const RomSwRegisters& Registers() const { return regs_; }
  // Software control selected and the pads handed over: a transaction now reaches the chip.
  bool OwnsBus() const;

 private:
  class SmnFace final : public RegisterBlock {
   public:
    explicit SmnFace(RomSwController& c) : c_(c) {}
    bool Claims(uint32_t offset) const override { return c_.regs_.inSmn && c_.ClaimsCore(offset); }
    uint32_t Read32(uint32_t offset) override { return c_.ReadCore(offset); }
    void Write32(uint32_t offset, uint32_t value) override { c_.WriteCore(offset, value); }

   private:
    RomSwController& c_;
  };

  bool ClaimsCore(uint32_t offset) const;
  uint32_t ReadCore(uint32_t offset);
  void WriteCore(uint32_t offset, uint32_t value);
  int DataIndex(uint32_t offset) const;  // dword index of a data register, or -1
  void Run(uint32_t control);

  RomSwRegisters regs_;
  SpiFlashChip& chip_;
  SpiPinBlock pins_;
  SmnFace smn_{*this};
  RomSwKnobs knobs_;
  uint32_t romCtlValue_ = 0, romCtl2Value_ = 0, cntl_ = 0, command_ = 0, status_ = 0;
  uint32_t data_[64] = {};
  uint32_t splitByte_ = 256, splitBase_ = 0;
  bool pending_ = false;
  uint32_t pollsLeft_ = 0;
  std::vector<RomSwTransaction> transactions_;
};

}  // namespace sim
