// The bit-banged SPI front end: mode 0 timing and bit order, chip select framing, inverted
// pins, and the ROM_SW pads that only drive the lines while the GPIO block owns them.
#include "sim/spi/pin_block.h"

#include <gtest/gtest.h>

#include "sim/spi/flash_chip.h"
#include "sim/spi/rom_sw.h"

namespace sim {
namespace {

// Software SPI as a processor would do it through the pin registers.
struct BitBanger {
  RegisterBlock& regs;
  SpiPinConfig pins;

  void Set(const SpiPin& p, bool level) {
    uint32_t v = regs.Read32(p.reg);
    bool bit = level != p.invert;
    regs.Write32(p.reg, bit ? v | 1u << p.bit : v & ~(1u << p.bit));
  }
  bool Get(const SpiPin& p) { return (((regs.Read32(p.reg) >> p.bit) & 1) != 0) != p.invert; }
  void Clock(bool bit) {
    Set(pins.dataOut, bit);
    Set(pins.clock, true);
    Set(pins.clock, false);
  }
  std::vector<uint8_t> Command(const std::vector<uint8_t>& out, size_t in) {
    Set(pins.chipSelect, true);
    Set(pins.clock, false);
    Set(pins.chipSelect, false);
    for (uint8_t b : out)
      for (int i = 7; i >= 0; --i) Clock((b >> i) & 1);
    std::vector<uint8_t> got;
    for (size_t n = 0; n < in; ++n) {
      uint8_t b = 0;
      for (int i = 0; i < 8; ++i) {
        Set(pins.clock, true);
        b = uint8_t(b << 1 | Get(pins.dataIn));
        Set(pins.clock, false);
      }
      got.push_back(b);
    }
    Set(pins.chipSelect, true);
    return got;
  }
};

SpiPinConfig GenericPins() {
  SpiPinConfig c;
  c.chipSelect = {0x10, 3, true};  // inverted: register bit 1 = line low
  c.clock = {0x10, 0};
  c.dataOut = {0x10, 1};
  c.dataIn = {0x14, 5};
  c.registers = {{0x18, 0xCAFE}};
  return c;
}

TEST(SpiPinBlock, Mode0MostSignificantBitFirst) {
  SpiFlashChip chip(*FindSpiPart("W25Q80"));
  SpiPinBlock block(GenericPins(), chip);
  BitBanger bb{block, GenericPins()};
  EXPECT_EQ(bb.Command({0x9F}, 3), (std::vector<uint8_t>{0xEF, 0x40, 0x14}));
  bb.Command({0x06}, 0);
  bb.Command({0x02, 0x00, 0x01, 0x00, 0x12, 0x34}, 0);
  EXPECT_EQ(chip.Contents()[0x100], 0x12);
  EXPECT_EQ(chip.Contents()[0x101], 0x34);
  EXPECT_EQ(bb.Command({0x03, 0x00, 0x01, 0x00}, 2), (std::vector<uint8_t>{0x12, 0x34}));
  EXPECT_EQ(block.RisingEdges(), 8u * (4 + 1 + 6 + 6));
  EXPECT_EQ(block.Read32(0x18), 0xCAFEu);  // a plain register of the block
}

TEST(SpiPinBlock, OutputChangesOnlyAfterTheFallingEdge) {
  SpiFlashChip chip(*FindSpiPart("W25Q80"));  // JEDEC ID starts 0xEF = 1110 1111
  SpiPinConfig pins = GenericPins();
  SpiPinBlock block(pins, chip);
  BitBanger bb{block, pins};
  bb.Set(pins.chipSelect, true);
  bb.Set(pins.chipSelect, false);
  for (int i = 7; i >= 0; --i) bb.Clock((0x9F >> i) & 1);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    seen.push_back(bb.Get(pins.dataIn));  // before the rising edge
    bb.Set(pins.clock, true);
    seen.push_back(bb.Get(pins.dataIn));  // while high: the same bit
    bb.Set(pins.clock, false);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0}));
  bb.Set(pins.chipSelect, true);
  EXPECT_TRUE(bb.Get(pins.dataIn));  // released: floats high
}

TEST(SpiPinBlock, ChipSelectRisingMidByteCancelsTheCommand) {
  SpiFlashChip chip(*FindSpiPart("W25Q80"));
  SpiPinConfig pins = GenericPins();
  SpiPinBlock block(pins, chip);
  BitBanger bb{block, pins};
  bb.Set(pins.chipSelect, true);
  bb.Set(pins.chipSelect, false);
  for (int i = 7; i >= 0; --i) bb.Clock((0x06 >> i) & 1);
  bb.Clock(0);  // a ninth bit
  bb.Set(pins.chipSelect, true);
  EXPECT_FALSE(chip.WriteEnabled());
  bb.Command({0x06}, 0);
  EXPECT_TRUE(chip.WriteEnabled());
}

TEST(SpiPinBlock, RomSwPadsDriveTheLinesOnlyWhileOwnedByGpio) {
  SpiFlashChip chip(*FindSpiPart("M25P40"));
  RomSwController c(RomSwRegisters::Base(), chip);
  const RomSwRegisters& r = c.Registers();
  SpiPinConfig pins;
  pins.chipSelect = {r.padA, 19};
  pins.clock = {r.padA, 10};
  pins.dataOut = {r.padA, 9};
  pins.dataIn = {r.padY, 8};
  BitBanger bb{c, pins};
  EXPECT_EQ(bb.Command({0x9F}, 3), (std::vector<uint8_t>{0x20, 0x20, 0x13}));
  c.Write32(r.padMask, c.Read32(r.padMask) & ~0x80700u);  // handed to the controller
  EXPECT_EQ(bb.Command({0x9F}, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

// What no engine does: bit-banging with a pad whose output is disabled or that was handed to a
// hardware function. A chip select nobody drives stays high, so no command starts; a clock
// nobody drives shifts nothing; a data-out line nobody drives sends zeros.
TEST(SpiPinBlock, PadsDriveOnlyWhileOwnedAndEnabled) {
  struct Case {
    const char* name;
    uint32_t owner, enable;  // chip select bit 3, clock bit 0, data out bit 1
    bool idRead, writeEnabled;
  };
  const Case cases[] = {
      {"owned and enabled", 0xB, 0xB, true, true},
      {"chip select output disabled", 0xB, 0x3, false, false},
      {"clock output disabled", 0xB, 0xA, false, false},
      {"data out handed to a hardware function", 0x9, 0xB, false, false},
      {"nothing owned", 0x0, 0xB, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SpiFlashChip chip(*FindSpiPart("W25Q80"));
    SpiPinConfig pins = GenericPins();
    pins.ownerReg = 0x20;
    pins.enableReg = 0x24;
    pins.registers[0x20] = k.owner;
    pins.registers[0x24] = k.enable;
    SpiPinBlock block(pins, chip);
    BitBanger bb{block, pins};
    EXPECT_EQ(bb.Command({0x9F}, 3) == (std::vector<uint8_t>{0xEF, 0x40, 0x14}), k.idRead);
    bb.Command({0x06}, 0);
    EXPECT_EQ(chip.WriteEnabled(), k.writeEnabled);
  }
}

}  // namespace
}  // namespace sim
