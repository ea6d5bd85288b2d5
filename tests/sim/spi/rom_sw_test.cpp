// The ROM_SW controller model: register packing, transactions run by the control write,
// completion after a number of status polls, the fault knobs, every register set, and the
// SMN face with its split data window.
#include "sim/spi/rom_sw.h"

#include <gtest/gtest.h>

#include <functional>

#include "sim/spi/flash_chip.h"

namespace sim {
namespace {

// Software control of the SPI bus: the mode in the ROM control register (and the gpiopad set's
// override), the controller's pads handed over by the GPIO block.
void TakeBus(RomSwController& c) {
  const RomSwRegisters& r = c.Registers();
  RegisterBlock& core = r.inSmn ? c.Smn() : c;
  core.Write32(r.romCtl, (core.Read32(r.romCtl) & ~0x0C000000u) | 0x04000000u);
  if (r.hasRomCtl2) core.Write32(r.romCtl2, core.Read32(r.romCtl2) | r.romCtl2Override);
  c.Write32(r.padMask, c.Read32(r.padMask) & ~r.pads);
}

// The processor's side, written from the register layout of the controller.
struct Host {
  Host(RomSwController& c) : c(c), r(c.Registers()), sw(r.inSmn ? c.Smn() : c) { TakeBus(c); }

  static uint32_t CommandWord(const std::vector<uint8_t>& cmd) {
    uint8_t b[4] = {};
    std::copy(cmd.begin(), cmd.end(), b);
    return b[0] | uint32_t(b[1]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 8;
  }
  // One transaction; returns the bytes read, *polls the status reads that returned 0.
  std::vector<uint8_t> Run(const std::vector<uint8_t>& cmd, const std::vector<uint8_t>& out,
                           size_t in, int* polls = nullptr, uint32_t readBit = 0) {
    if (!readBit) readBit = r.readBit;
    sw.Write32(r.swStatus, 0);
    sw.Write32(r.swCommand, CommandWord(cmd));
    for (size_t i = 0; i < out.size(); i += 4) {
      uint32_t w = 0;
      for (size_t k = 0; k < 4 && i + k < out.size(); ++k)
        w |= uint32_t(out[i + k]) << (24 - 8 * k);
      sw.Write32(r.swData + uint32_t(i), w);
    }
    uint32_t len = uint32_t(in ? in : out.size());
    sw.Write32(r.swCntl, len | uint32_t(cmd.size() - 1) << 16 | (in ? readBit : 0));
    int zeros = 0;
    while (sw.Read32(r.swStatus) == 0 && zeros < 1000) ++zeros;
    if (polls) *polls = zeros;
    sw.Write32(r.swStatus, 0);
    std::vector<uint8_t> got;
    for (size_t i = 0; i < in; ++i)
      got.push_back(uint8_t(sw.Read32(r.swData + uint32_t(i & ~3u)) >> (8 * (i % 4))));
    return got;
  }

  RomSwController& c;
  const RomSwRegisters& r;
  RegisterBlock& sw;
};

TEST(RomSwController, CommandAndDataPacking) {
  SpiFlashChip chip(*FindSpiPart("W25Q80"));
  RomSwController c(RomSwRegisters::Base(), chip);
  const RomSwRegisters& r = c.Registers();
  TakeBus(c);
  c.Write32(r.swCommand, 0x06);
  c.Write32(r.swCntl, 0);  // one command byte, no data
  ASSERT_TRUE(chip.WriteEnabled());

  c.Write32(r.swCommand, 0x00012302);  // 02 00 01 23: page program at 0x000123
  c.Write32(r.swData, 0xAABBCC00);
  c.Write32(r.swCntl, 3 | 3 << 16);
  ASSERT_EQ(c.Transactions().size(), 2u);
  EXPECT_EQ(c.Transactions()[1].commandBytes, (std::vector<uint8_t>{0x02, 0x00, 0x01, 0x23}));
  EXPECT_EQ(c.Transactions()[1].dataOut, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(chip.Contents()[0x123], 0xAA);
  EXPECT_EQ(chip.Contents()[0x125], 0xCC);

  c.Write32(r.swCommand, 0x00012303);  // read 3 bytes back: first byte in bits 0-7
  c.Write32(r.swData, 0);
  c.Write32(r.swCntl, 3 | 3 << 16 | 0x40000);
  EXPECT_EQ(c.Read32(r.swData), 0x00CCBBAAu);
}

TEST(RomSwController, ReadOf256BytesFillsAllDataRegisters) {
  SpiFlashChip chip(*FindSpiPart("W25Q80"));
  for (int i = 0; i < 256; ++i) chip.Contents()[0x200 + i] = uint8_t(i);
  RomSwController c(RomSwRegisters::PellamSet3(), chip);
  Host h(c);
  std::vector<uint8_t> got = h.Run({0x03, 0x00, 0x02, 0x00}, {}, 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(got[i], uint8_t(i));
  EXPECT_EQ(c.Read32(c.Registers().swData + 252), 0xFFFEFDFCu);
}

TEST(RomSwController, CompletesAfterTheConfiguredPolls) {
  for (uint32_t polls : {0u, 1u, 5u}) {
    SpiFlashChip chip(*FindSpiPart("W25Q80"));
    RomSwController c(RomSwRegisters::Base(), chip);
    c.Knobs().pollsToComplete = polls;
    int zeros = -1;
    Host(c).Run({0x06}, {}, 0, &zeros);
    EXPECT_EQ(zeros, int(polls));
    EXPECT_EQ(c.Read32(c.Registers().swStatus), 0u);  // cleared by the write of 0
  }
}

TEST(RomSwController, FaultKnobs) {
  SpiFlashChip chip(*FindSpiPart("W25Q80"));
  RomSwController c(RomSwRegisters::Base(), chip);
  c.Knobs().neverCompletes = true;
  int zeros = 0;
  Host(c).Run({0x06}, {}, 0, &zeros);
  EXPECT_EQ(zeros, 1000);
  EXPECT_FALSE(chip.WriteEnabled());  // nothing reached the chip
  EXPECT_TRUE(c.Transactions().empty());

  c.Knobs().neverCompletes = false;
  c.Knobs().statusStuck = true;
  c.Write32(c.Registers().swStatus, 0);
  EXPECT_EQ(c.Read32(c.Registers().swStatus), 1u);
}

TEST(RomSwController, EveryRegisterSetRunsTransactionsAtItsOffsets) {
  struct Case {
    const char* name;
    RomSwRegisters regs;
  } cases[] = {{"base", RomSwRegisters::Base()},       {"smn", RomSwRegisters::Smn()},
               {"set1", RomSwRegisters::PellamSet1()}, {"set2", RomSwRegisters::PellamSet2()},
               {"set3", RomSwRegisters::PellamSet3()}, {"gpiopad", RomSwRegisters::GpioPad()}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SpiFlashChip chip(*FindSpiPart("GD25Q80C"));
    RomSwController c(k.regs, chip);
    Host h(c);
    EXPECT_EQ(h.Run({0x9F}, {}, 3), (std::vector<uint8_t>{0xC8, 0x40, 0x14}));
    // The pads are always in the register aperture; the rest only when not in SMN.
    EXPECT_TRUE(c.Claims(k.regs.padA));
    EXPECT_FALSE(c.Smn().Claims(k.regs.padA));
    EXPECT_EQ(c.Claims(k.regs.swCntl), !k.regs.inSmn);
    EXPECT_EQ(c.Smn().Claims(k.regs.swCntl), k.regs.inSmn);
    EXPECT_EQ(c.Claims(k.regs.romCtl), !k.regs.inSmn);
  }
  // The gpiopad set's read bit is 0x80000: with 0x40000 the data phase is a write.
  SpiFlashChip chip(*FindSpiPart("GD25Q80C"));
  RomSwController c(RomSwRegisters::GpioPad(), chip);
  Host(c).Run({0x9F}, {}, 3, nullptr, 0x40000);
  EXPECT_TRUE(c.Transactions().back().dataIn.empty());
  EXPECT_EQ(c.Transactions().back().dataOut.size(), 3u);
}

TEST(RomSwController, SplitDataWindowMovesTheLastBytes) {
  SpiFlashChip chip(*FindSpiPart("W25Q80"));
  for (int i = 0; i < 256; ++i) chip.Contents()[i] = uint8_t(i);
  RomSwController c(RomSwRegisters::Smn(), chip);
  c.SplitDataWindow(216, 0xC0600110);
  RegisterBlock& smn = c.Smn();
  Host(c).Run({0x03, 0, 0, 0}, {}, 256);
  EXPECT_EQ(smn.Read32(0xC0600028 + 212), 0xD7D6D5D4u);
  EXPECT_EQ(smn.Read32(0xC0600110), 0xDBDAD9D8u);  // byte 216 on
  EXPECT_EQ(smn.Read32(0xC0600110 + 36), 0xFFFEFDFCu);
  EXPECT_FALSE(smn.Claims(0xC0600100));
}

TEST(RomSwController, RecordsPadAndControlRegistersWhileRunning) {
  SpiFlashChip chip(*FindSpiPart("W25Q80"));
  RomSwController c(RomSwRegisters::PellamSet3(), chip);
  const RomSwRegisters& r = c.Registers();
  uint32_t mask = c.Peek(r.padMask), en = c.Peek(r.padEn), a = c.Peek(r.padA);
  c.Write32(r.romCtl, 0x16345678);  // software control (bits 26-27 = 1)
  c.Write32(r.padMask, mask & ~0x780u);
  c.Write32(r.padA, a & ~0x780u);
  Host(c).Run({0x05}, {}, 1);
  const RomSwTransaction& t = c.Transactions().back();
  EXPECT_EQ(t.romCtl, 0x16345678u);
  EXPECT_EQ(t.padMask, mask & ~0x780u);
  EXPECT_EQ(t.padEn, en);
  EXPECT_EQ(t.padA, a & ~0x780u);
  c.Write32(r.padMask, mask);
  EXPECT_EQ(c.Read32(r.padMask), mask);
}

// Sequences no engine sends: a transaction without software control of the bus, or with a pad
// still the GPIO block's, runs and completes, but nothing reaches the chip and the data come in
// at the idle level.
TEST(RomSwController, WithoutTheBusNothingReachesTheChip) {
  struct Case {
    const char* name;
    RomSwRegisters regs;
    std::function<void(RomSwController&)> undo;  // after the bus was taken
  };
  auto setCore = [](RomSwController& c, uint32_t offset, uint32_t value) {
    (c.Registers().inSmn ? c.Smn() : static_cast<RegisterBlock&>(c)).Write32(offset, value);
  };
  const Case cases[] = {
      {"ROM reader selected", RomSwRegisters::Base(),
       [&](RomSwController& c) { setCore(c, c.Registers().romCtl, 0); }},
      {"mode 3", RomSwRegisters::Smn(),
       [&](RomSwController& c) { setCore(c, c.Registers().romCtl, 0x0C000000); }},
      {"chip select pad kept", RomSwRegisters::Base(),
       [](RomSwController& c) { c.Write32(c.Registers().padMask, 1u << 19); }},
      {"later set, one pad kept", RomSwRegisters::PellamSet2(),
       [](RomSwController& c) { c.Write32(c.Registers().padMask, 1u << 7); }},
      {"gpiopad without the override", RomSwRegisters::GpioPad(),
       [&](RomSwController& c) { setCore(c, c.Registers().romCtl2, 0); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SpiFlashChip chip(*FindSpiPart("W25Q80"));
    RomSwController c(k.regs, chip);
    Host h(c);
    ASSERT_TRUE(c.OwnsBus());
    k.undo(c);
    EXPECT_FALSE(c.OwnsBus());
    int zeros = -1;
    h.Run({0x06}, {}, 0, &zeros);
    EXPECT_EQ(zeros, 2) << "the controller still completes";
    EXPECT_FALSE(chip.WriteEnabled());
    EXPECT_EQ(h.Run({0x05}, {}, 1), (std::vector<uint8_t>{0xFF})) << "a status read";
    EXPECT_FALSE(c.Transactions().back().reachedChip);
    TakeBus(c);
    EXPECT_EQ(h.Run({0x9F}, {}, 3), (std::vector<uint8_t>{0xEF, 0x40, 0x14}));
    EXPECT_TRUE(c.Transactions().back().reachedChip);
  }
}

}  // namespace
}  // namespace sim
