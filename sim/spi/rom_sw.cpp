#include "sim/spi/rom_sw.h"

#include <algorithm>

#include "sim/spi/flash_chip.h"

namespace sim {
namespace {

constexpr size_t kHistory = 1 << 16;

// ROM control bits 26-27: who runs the SPI bus; 1 is software control (the ROM_SW controller).
constexpr uint32_t kBusSourceMask = 0x0C000000;
constexpr uint32_t kBusSourceSoftware = 0x04000000;
// The later generations moved the controller's lines to other pads.
constexpr uint32_t kLaterPads = 0x780;
// The gpiopad set's second ROM control register: bit 3 overrides the ROM reader's use of the bus.
constexpr uint32_t kOverride = 0x8;
// What the controller shifts in from a data-in line that no chip drives.
constexpr uint8_t kIdleByte = 0xFF;

RomSwRegisters Set(uint32_t mask, uint32_t en, uint32_t a, uint32_t y, uint32_t romCtl,
                   bool hasRomCtl2, uint32_t romCtl2, uint32_t cntl, uint32_t status,
                   uint32_t command, uint32_t data) {
  RomSwRegisters r;
  r.padMask = mask;
  r.padEn = en;
  r.padA = a;
  r.padY = y;
  r.romCtl = romCtl;
  r.hasRomCtl2 = hasRomCtl2;
  r.romCtl2 = romCtl2;
  r.swCntl = cntl;
  r.swStatus = status;
  r.swCommand = command;
  r.swData = data;
  return r;
}

// The software-SPI lines on the pads. At reset the pads, the controller's among them, belong to
// the GPIO block with chip select high.
SpiPinConfig PadPins(const RomSwRegisters& r) {
  SpiPinConfig c;
  c.chipSelect = {r.padA, 19};
  c.clock = {r.padA, 10};
  c.dataOut = {r.padA, 9};
  c.dataIn = {r.padY, 8};
  c.registers = {
      {r.padMask, 0x80700 | r.pads}, {r.padEn, 0x80600}, {r.padA, 1u << 19}, {r.padY, 0}};
  c.ownerReg = r.padMask;
  c.enableReg = r.padEn;
  return c;
}

}  // namespace

RomSwRegisters RomSwRegisters::Base() {
  return Set(0x1798, 0x17A0, 0x179C, 0x17A4, 0x1604, false, 0, 0x1618, 0x161C, 0x1620, 0x1624);
}

RomSwRegisters RomSwRegisters::Smn() {
  RomSwRegisters r = Set(0x608, 0x60C, 0x610, 0x614, 0xC0600004, true, 0xC0600000, 0xC060001C,
                         0xC0600020, 0xC0600024, 0xC0600028);
  r.inSmn = true;
  return r;
}

RomSwRegisters RomSwRegisters::PellamSet1() {
  RomSwRegisters r = Set(0x5A1BC, 0x5A1C8, 0x5A1C0, 0x5A1CC, 0x5A094, true, 0x5A090, 0x5A0AC,
                         0x5A0B0, 0x5A0B4, 0x5A0B8);
  r.pads = kLaterPads;
  return r;
}

RomSwRegisters RomSwRegisters::PellamSet2() {
  RomSwRegisters r = Set(0x5A1DC, 0x5A1E8, 0x5A1E0, 0x5A1EC, 0x5A0B4, true, 0x5A0B0, 0x5A0CC,
                         0x5A0D0, 0x5A0D4, 0x5A0D8);
  r.pads = kLaterPads;
  return r;
}

RomSwRegisters RomSwRegisters::PellamSet3() {
  RomSwRegisters r = Set(0x5A504, 0x5A510, 0x5A508, 0x5A514, 0x5A384, true, 0x5A380, 0x5A39C,
                         0x5A3A0, 0x5A3A4, 0x5A3A8);
  r.pads = kLaterPads;
  return r;
}

RomSwRegisters RomSwRegisters::GpioPad() {
  RomSwRegisters r = Set(0x5A504, 0x5A510, 0x5A508, 0x5A514, 0x5A388, true, 0x5A384, 0x5A3A4,
                         0x5A3A8, 0x5A3AC, 0x5A3B4);
  r.readBit = 0x80000;
  r.pads = kLaterPads;
  r.romCtl2Override = kOverride;
  return r;
}

const std::vector<NamedRomSwRegisters>& RomSwRegisterSets() {
  static const std::vector<NamedRomSwRegisters> sets = {
      {"base", RomSwRegisters::Base()},          {"smn", RomSwRegisters::Smn()},
      {"pellam1", RomSwRegisters::PellamSet1()}, {"pellam2", RomSwRegisters::PellamSet2()},
      {"pellam3", RomSwRegisters::PellamSet3()}, {"gpiopad", RomSwRegisters::GpioPad()}};
  return sets;
}

RomSwController::RomSwController(RomSwRegisters regs, SpiFlashChip& chip)
    : regs_(regs), chip_(chip), pins_(PadPins(regs), chip) {}

void RomSwController::SplitDataWindow(uint32_t firstByte, uint32_t base) {
  splitByte_ = std::min<uint32_t>(firstByte & ~3u, 256);
  splitBase_ = base;
}

int RomSwController::DataIndex(uint32_t offset) const {
  if (splitByte_ < 256 && offset >= splitBase_ && offset - splitBase_ < 256 - splitByte_)
    return int((splitByte_ + (offset - splitBase_)) / 4);
  if (offset >= regs_.swData && offset - regs_.swData < splitByte_)
    return int((offset - regs_.swData) / 4);
  return -1;
}

bool RomSwController::ClaimsCore(uint32_t offset) const {
  return offset == regs_.romCtl || (regs_.hasRomCtl2 && offset == regs_.romCtl2) ||
         offset == regs_.swCntl || offset == regs_.swStatus || offset == regs_.swCommand ||
         DataIndex(offset) >= 0;
}

bool RomSwController::Claims(uint32_t offset) const {
  return pins_.Claims(offset) || (!regs_.inSmn && ClaimsCore(offset));
}

uint32_t RomSwController::Read32(uint32_t offset) {
  if (pins_.Claims(offset)) return pins_.Read32(offset);
  return ReadCore(offset);
}

void RomSwController::Write32(uint32_t offset, uint32_t value) {
  if (pins_.Claims(offset)) return pins_.Write32(offset, value);
  WriteCore(offset, value);
}

uint32_t RomSwController::ReadCore(uint32_t offset) {
  if (offset == regs_.swStatus) {
    if (knobs_.statusStuck) return knobs_.stuckValue;
    if (pending_) {
      if (knobs_.neverCompletes || pollsLeft_ > 0) {
        if (pollsLeft_ > 0) --pollsLeft_;
        return 0;
      }
      pending_ = false;
      status_ = kDone;
    }
    return status_;
  }
  return Peek(offset);
}

void RomSwController::WriteCore(uint32_t offset, uint32_t value) {
  if (offset == regs_.swStatus) {
    status_ = value;
  } else if (offset == regs_.swCntl) {
    cntl_ = value;
    if (!knobs_.neverCompletes) Run(value);
    pending_ = true;
    pollsLeft_ = knobs_.pollsToComplete;
    status_ = 0;
  } else if (offset == regs_.swCommand) {
    command_ = value;
  } else {
    Poke(offset, value);
  }
}

uint32_t RomSwController::Peek(uint32_t offset) const {
  if (pins_.Claims(offset)) return pins_.Peek(offset);
  if (offset == regs_.romCtl) return romCtlValue_;
  if (regs_.hasRomCtl2 && offset == regs_.romCtl2) return romCtl2Value_;
  if (offset == regs_.swCntl) return cntl_;
  if (offset == regs_.swCommand) return command_;
  if (offset == regs_.swStatus) return status_;
  int i = DataIndex(offset);
  return i >= 0 ? data_[i] : 0;
}

void RomSwController::Poke(uint32_t offset, uint32_t value) {
  if (pins_.Claims(offset)) return pins_.Poke(offset, value);
  if (offset == regs_.romCtl) {
    romCtlValue_ = value;
  } else if (regs_.hasRomCtl2 && offset == regs_.romCtl2) {
    romCtl2Value_ = value;
  } else if (int i = DataIndex(offset); i >= 0) {
    data_[i] = value;
  }
}

bool RomSwController::OwnsBus() const {
  if ((romCtlValue_ & kBusSourceMask) != kBusSourceSoftware) return false;
  if ((romCtl2Value_ & regs_.romCtl2Override) != regs_.romCtl2Override) return false;
  return (pins_.Peek(regs_.padMask) & regs_.pads) == 0;
}

void RomSwController::Run(uint32_t control) {
  RomSwTransaction t;
  t.control = control;
  t.command = command_;
  t.romCtl = romCtlValue_;
  t.romCtl2 = romCtl2Value_;
  t.padMask = pins_.Peek(regs_.padMask);
  t.padEn = pins_.Peek(regs_.padEn);
  t.padA = pins_.Peek(regs_.padA);
  t.reachedChip = OwnsBus();

  unsigned commandLength = ((control >> 16) & 3) + 1;
  unsigned length = std::min<unsigned>(control & 0xFFFF, 256);
  bool read = (control & regs_.readBit) != 0;
  const uint8_t commandBytes[4] = {uint8_t(command_), uint8_t(command_ >> 24),
                                   uint8_t(command_ >> 16), uint8_t(command_ >> 8)};
  // The controller shifts the same bytes whether or not its lines reach the chip.
  auto shift = [&](uint8_t out) { return t.reachedChip ? chip_.Transfer(out) : kIdleByte; };
  if (t.reachedChip) chip_.Select();
  for (unsigned i = 0; i < commandLength; ++i) {
    shift(commandBytes[i]);
    t.commandBytes.push_back(commandBytes[i]);
  }
  for (unsigned i = 0; i < length; ++i) {
    unsigned at = 8 * (i % 4);
    if (read) {
      uint8_t b = shift(0);
      data_[i / 4] = (data_[i / 4] & ~(0xFFu << at)) | uint32_t(b) << at;
      t.dataIn.push_back(b);
    } else {
      uint8_t b = uint8_t(data_[i / 4] >> (24 - at));
      shift(b);
      t.dataOut.push_back(b);
    }
  }
  if (t.reachedChip) chip_.Deselect();
  // Long flashing runs keep only their recent history.
  if (transactions_.size() >= kHistory)
    transactions_.erase(transactions_.begin(), transactions_.begin() + kHistory / 2);
  transactions_.push_back(std::move(t));
}

}  // namespace sim
