// Every ROM_SW engine kind against the controller model with its own register set: the chip
// is identified, erased, written and read back, every transaction runs with the pads and ROM
// control set as the engine's generation wants them, and everything is put back afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flash/backends/backends.h"
#include "flash/backends/rom_sw.h"
#include "sim/spi/parts.h"
#include "sim/spi/rom_sw.h"
#include "support/spi_rig.h"

namespace {

using spitest::RegAccess;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed ^ (i * 13) ^ (i >> 9));
  return v;
}

struct Kind {
  const char* name;
  std::function<std::unique_ptr<flash::CRomSwSpi>(flash::CFlash*)> make;
  sim::RomSwRegisters regs;
  uint32_t romCtlOr;  // ROM control during a transaction: (saved & 0xF3FFFFFF) | this
  uint32_t pads;      // pad bits taken from the GPIO block during a transaction
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"base", [](flash::CFlash* c) { return std::make_unique<flash::CRomSwSpi>(c); },
       sim::RomSwRegisters::Base(), 0x4000000, 0x80700},
      {"smn", [](flash::CFlash* c) { return std::make_unique<flash::CSmnSpi>(c); },
       sim::RomSwRegisters::Smn(), 0x4000000, 0x80700},
      {"set 1", [](flash::CFlash* c) { return std::make_unique<flash::CPellamSpi>(c, 1); },
       sim::RomSwRegisters::PellamSet1(), 0x6000000, 0x780},
      {"set 2", [](flash::CFlash* c) { return std::make_unique<flash::CPellamGfxOffSpi>(c); },
       sim::RomSwRegisters::PellamSet2(), 0x6000000, 0x780},
      {"set 3", [](flash::CFlash* c) { return std::make_unique<flash::CPellamSpi>(c, 3); },
       sim::RomSwRegisters::PellamSet3(), 0x6000000, 0x780},
      {"set 3 sku",
       [](flash::CFlash* c) { return std::make_unique<flash::CPellamSkuSpi>(c, true); },
       sim::RomSwRegisters::PellamSet3(), 0x6000000, 0x780},
      {"gpiopad", [](flash::CFlash* c) { return std::make_unique<flash::CGpioPadSpi>(c); },
       sim::RomSwRegisters::GpioPad(), 0x6000000, 0x780},
  };
  return kinds;
}

constexpr uint32_t kRomCtlInit = 0x0C00ABCD;
constexpr uint32_t kRomCtl2Init = 0x00000035;
constexpr uint32_t kMaskExtra = 0x1001;

struct Board {
  Board(const Kind& k, const char* part)
      : kind(k), chip(*sim::FindSpiPart(part), spitest::ChipTime(rig.clock)), ctl(k.regs, chip) {
    rig.logging = false;
    rig.clock.SetCosts({10000, 1000, 10000000});  // a slow bus: few polls per erase
    rig.Attach(ctl);
    if (k.regs.inSmn) {
      rig.AttachIndirect(ctl.Smn());
      flash::SetIndirectPair(rig.ctx, 0x208, 0x20C);
    }
    rig.ShowRom(&chip);
    chip.SetStatus(0);
    ctl.Poke(k.regs.romCtl, kRomCtlInit);
    if (k.regs.hasRomCtl2) ctl.Poke(k.regs.romCtl2, kRomCtl2Init);
    ctl.Poke(k.regs.padMask, ctl.Peek(k.regs.padMask) | kMaskExtra);
    initMask = ctl.Peek(k.regs.padMask);
    initEn = ctl.Peek(k.regs.padEn);
    initA = ctl.Peek(k.regs.padA);
    engine = k.make(&rig.ctx);
    engine->noAperture = 1;
  }
  size_t Detect() { return engine->Detect(rig.ctx.spiParts.data(), rig.ctx.spiPartCount); }
  void ExpectRestored() {
    EXPECT_EQ(ctl.Peek(kind.regs.romCtl), kRomCtlInit);
    if (kind.regs.hasRomCtl2 && kind.regs.romCtl2 != 0x5A384) {
      // (0x5A384 is the gpiopad set's second control register and set 3's first one.)
      EXPECT_EQ(ctl.Peek(kind.regs.romCtl2), kRomCtl2Init);
    }
    EXPECT_EQ(ctl.Peek(kind.regs.padMask), initMask);
    EXPECT_EQ(ctl.Peek(kind.regs.padEn), initEn);
    EXPECT_EQ(ctl.Peek(kind.regs.padA), initA);
  }

  const Kind& kind;
  spitest::SpiRig rig;
  sim::SpiFlashChip chip;
  sim::RomSwController ctl;
  std::unique_ptr<flash::CRomSwSpi> engine;
  uint32_t initMask = 0, initEn = 0, initA = 0;
};

TEST(RomSwEngines, EachRegisterSetProgramsTheChipAndPutsItsRegistersBack) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    Board b(k, "GD25Q80C");
    size_t i = b.Detect();
    ASSERT_LT(i, b.rig.ctx.spiPartCount);
    EXPECT_STREQ(b.rig.ctx.spiParts[i].name, "GD25Q80C");
    std::fill(b.chip.Contents().begin(), b.chip.Contents().end(), uint8_t(0));
    EXPECT_EQ(b.engine->Erase(false), 0x100000u);
    EXPECT_EQ(b.chip.Contents()[0x12345], 0xFF);

    auto image = Pattern(0x2000, 0x3C);
    b.ctl.ClearTransactions();
    EXPECT_EQ(b.engine->Write(0x100, image.size(), image.data(), true), image.size());
    std::vector<uint8_t> back(image.size());
    EXPECT_EQ(b.engine->Read(0x100, back.size(), back.data(), false), back.size());
    EXPECT_EQ(back, image);

    ASSERT_FALSE(b.ctl.Transactions().empty());
    for (const auto& t : b.ctl.Transactions()) {
      EXPECT_EQ(t.romCtl, (kRomCtlInit & 0xF3FFFFFF) | k.romCtlOr);
      EXPECT_EQ(t.padMask, b.initMask & ~k.pads);
      EXPECT_EQ(t.padEn, b.initEn & ~k.pads);
      EXPECT_EQ(t.padA, b.initA & ~k.pads);
      if (std::string(k.name) == "gpiopad") {
        EXPECT_EQ(t.romCtl2, (kRomCtl2Init & ~7u) | 8);
      }
    }
    b.ExpectRestored();
  }
}

TEST(RomSwEngines, RestoreOrder) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    Board b(k, "GD25Q80C");
    b.rig.logging = true;
    b.rig.ClearLog();
    EXPECT_EQ(b.engine->ReadStatus(), 0xFF);  // no part chosen: nothing is sent
    ASSERT_TRUE(b.rig.log.empty());
    ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
    b.rig.ClearLog();
    b.engine->ReadStatus();
    ASSERT_GE(b.rig.log.size(), 6u);
    const bool gpiopad = std::string(k.name) == "gpiopad";
    std::vector<RegAccess> tail(b.rig.log.end() - (gpiopad ? 6 : 5), b.rig.log.end());
    const bool smn = k.regs.inSmn;
    std::vector<RegAccess> expected = {
        {RegAccess::kWrite, k.regs.romCtl, kRomCtlInit, smn},
        {RegAccess::kWrite, k.regs.padA, b.initA, false},
        {RegAccess::kWrite, k.regs.padMask, b.initMask, false},
        {RegAccess::kWrite, k.regs.padEn, b.initEn, false},
        {RegAccess::kRead, k.regs.romCtl, kRomCtlInit, smn},
    };
    if (gpiopad) expected.push_back({RegAccess::kWrite, k.regs.romCtl2, kRomCtl2Init, false});
    EXPECT_EQ(tail, expected);
  }
}

TEST(RomSwEngines, SmnChipWithSplitDataWindow) {
  Board b(Kinds()[1], "W25X80");
  b.ctl.SplitDataWindow(216, 0xC0600110);
  b.rig.Reg(0x5564) = 0x10000000;
  b.engine->hookIndex = 13;
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  auto data = Pattern(256, 0x77);
  std::copy(data.begin(), data.end(), b.chip.Contents().begin() + 0x400);
  std::vector<uint8_t> back(256);
  EXPECT_EQ(b.engine->Read(0x400, 256, back.data(), false), 256u);
  EXPECT_EQ(back, data);
  // Chips below the threshold keep the one window.
  b.rig.Reg(0x5564) = 0x0FFFFFFF;
  b.ctl.SplitDataWindow(256, 0);
  EXPECT_EQ(b.engine->Read(0x400, 256, back.data(), false), 256u);
  EXPECT_EQ(back, data);
}

TEST(RomSwEngines, SmnRomEnableHooks) {
  struct HookCase {
    uint32_t hookIndex;
    uint32_t strap;
    uint32_t romCtl2During;
  };
  const HookCase cases[] = {
      {0, 0, kRomCtl2Init},                  // nothing to do
      {14, 0, kRomCtl2Init | 2},             // ROM enable set
      {20, 0, kRomCtl2Init | 2},             //
      {15, 0, kRomCtl2Init},                 // no hook of its own
      {13, 0x0FFFFFFF, kRomCtl2Init},        // below the threshold: left alone
      {13, 0x10000000, kRomCtl2Init & ~2u},  // cleared
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.hookIndex);
    Board b(Kinds()[1], "W25X80");
    b.ctl.Poke(0xC0600000, kRomCtl2Init | (c.hookIndex == 13 ? 2 : 0));
    b.rig.Reg(0x5564) = c.strap;
    b.engine->hookIndex = c.hookIndex;
    ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
    EXPECT_EQ(b.ctl.Transactions().at(0).romCtl2,
              c.hookIndex == 13 && c.strap < 0x10000000 ? kRomCtl2Init | 2 : c.romCtl2During);
  }
}

TEST(RomSwEngines, SoftwareSpiFallback) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    Board b(k, "W25X80");
    b.engine->softwareSpi = 1;
    size_t i = b.Detect();
    ASSERT_LT(i, b.rig.ctx.spiPartCount);
    EXPECT_STREQ(b.rig.ctx.spiParts[i].name, "W25X80");
    bool gpiopad = std::string(k.name) == "gpiopad";
    EXPECT_EQ(b.ctl.Transactions().empty(), !gpiopad);
    if (!gpiopad) {
      auto data = Pattern(300, 1);
      EXPECT_EQ(b.engine->Write(0x10, data.size(), data.data(), true), data.size());
      EXPECT_TRUE(std::equal(data.begin(), data.end(), b.chip.Contents().begin() + 0x10));
    }
  }
}

TEST(RomSwEngines, QuadStatusOnlyTouchesTheControlRegisterAnEngineOwns) {
  for (const Kind& k : {Kinds()[0], Kinds()[4], Kinds()[6]}) {
    SCOPED_TRACE(k.name);
    Board b(k, "W25Q80");
    ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
    b.engine->WriteQuadStatus(0x0200);
    EXPECT_EQ(b.chip.Status2() & 2, 2);
    b.rig.logging = true;
    b.rig.ClearLog();
    EXPECT_EQ(b.engine->ReadQuadStatus() & 2, 2);
    bool wrote = false;
    for (auto& a : b.rig.log)
      if (a.kind == RegAccess::kWrite && a.offset == 0x5A384 && a.value == 0x10E080C) wrote = true;
    bool owns = k.regs.romCtl == 0x5A384 || k.regs.romCtl2 == 0x5A384;
    EXPECT_EQ(wrote, owns);
    if (owns) {
      EXPECT_EQ(b.ctl.Peek(0x5A384), 0x10E080Cu);
    } else {
      EXPECT_EQ(b.rig.Reg(0x5A384), 0u);
    }
  }
}

TEST(RomSwEngines, ApertureRead) {
  Board b(Kinds()[0], "W25X80");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  b.engine->noAperture = 0;
  auto data = Pattern(0x1000, 0x21);
  std::copy(data.begin(), data.end(), b.chip.Contents().begin());
  std::vector<uint8_t> back(data.size());
  b.ctl.ClearTransactions();
  EXPECT_EQ(b.engine->Read(0, back.size(), back.data(), false), back.size());
  EXPECT_EQ(back, data);
  // The controller is asked only whether the chip is ready.
  ASSERT_EQ(b.ctl.Transactions().size(), 1u);
  EXPECT_EQ(b.ctl.Transactions()[0].commandBytes, (std::vector<uint8_t>{0x05}));

  back[5] ^= 1;
  b.rig.ctx.debugLevel = 1;
  b.rig.ctx.debugPath.clear();
  testing::internal::CaptureStdout();
  EXPECT_EQ(b.engine->Read(0, back.size(), back.data(), true), 5u);
  std::fflush(stdout);
  char line[64];
  std::snprintf(line, sizeof line, "Rom[00000005] = %02X, Expected = %02X\n", data[5], back[5]);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
  b.ExpectRestored();
}

TEST(RomSwEngines, LaterEnginesTraceTheirSequence) {
  Board b(Kinds()[4], "W25X80");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  b.rig.ctx.debugLevel = 1;
  b.rig.ctx.debugPath.clear();
  testing::internal::CaptureStdout();
  b.engine->ReadStatus();
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind(" Starting PellamSpi_Sequence Method  \n", 0), 0u);
  EXPECT_NE(out.find("  _rom_sw_command value set is: 00000005\n"), std::string::npos);
  EXPECT_NE(out.find(" ndin = 1, ncmd = 1 \n"), std::string::npos);
  EXPECT_NE(out.find("  _rom_sw_cntl value set is: 00040001\n"), std::string::npos);
  EXPECT_GE(out.size(), 38u);
  EXPECT_EQ(out.substr(out.size() - 37), " Exiting PellamSpi_Sequence Method  \n");

  // Over the pins the sequence has only its opening line.
  b.engine->softwareSpi = 1;
  testing::internal::CaptureStdout();
  b.engine->ReadStatus();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Starting PellamSpi_Sequence Method  \n");
}

TEST(RomSwEngines, StatusLeftSetRefusesTheTransaction) {
  Board b(Kinds()[0], "W25X80");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  b.ctl.Knobs().statusStuck = true;
  b.ctl.ClearTransactions();
  uint8_t cmd = 0x05, status = 0;
  EXPECT_EQ(b.engine->Transfer(1, &cmd, 0, nullptr, 1, &status, false), 0u);
  EXPECT_TRUE(b.ctl.Transactions().empty());
  b.ExpectRestored();
}

}  // namespace

// One write and one read transaction, access by access: pads saved and released, ROM control
// set and read back, status cleared and checked, command and data packed, the control word
// read and then written with the direction bit, completion polled, data taken one register per
// four bytes, and everything put back.
TEST(RomSwEngines, TransactionRegisterSequence) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    Board b(k, "W25X80");
    const sim::RomSwRegisters& r = k.regs;
    const bool gpiopad = std::string(k.name) == "gpiopad";
    const bool smn = r.inSmn;
    b.rig.logging = true;
    b.rig.ClearLog();
    const uint8_t command[4] = {0x02, 0x12, 0x34, 0x56};
    const uint8_t out[3] = {0xA1, 0xB2, 0xC3};
    EXPECT_EQ(b.engine->Transfer(4, command, 3, out, 0, nullptr, false), 7u);

    const uint32_t romCtlSet = (kRomCtlInit & 0xF3FFFFFF) | k.romCtlOr;
    const uint32_t romCtl2Set = (kRomCtl2Init & ~7u) | 8;
    using A = RegAccess;
    std::vector<A> expected = {
        {A::kRead, r.padMask, b.initMask, false},
        {A::kRead, r.padEn, b.initEn, false},
        {A::kRead, r.padA, b.initA, false},
        {A::kWrite, r.padMask, b.initMask & ~k.pads, false},
        {A::kWrite, r.padEn, b.initEn & ~k.pads, false},
        {A::kWrite, r.padA, b.initA & ~k.pads, false},
        {A::kRead, r.romCtl, kRomCtlInit, smn},
        {A::kWrite, r.romCtl, romCtlSet, smn},
        {A::kRead, r.romCtl, romCtlSet, smn},
    };
    if (gpiopad) {
      expected.push_back({A::kRead, r.romCtl2, kRomCtl2Init, false});
      expected.push_back({A::kWrite, r.romCtl2, romCtl2Set, false});
      expected.push_back({A::kRead, r.romCtl2, romCtl2Set, false});
    }
    const std::vector<A> core = {
        {A::kWrite, r.swStatus, 0, smn},
        {A::kRead, r.swStatus, 0, smn},
        {A::kWrite, r.swCommand, 0x12345602, smn},
        {A::kWrite, r.swData, 0xA1B2C300, smn},
        {A::kRead, r.swCntl, 0, smn},
        {A::kWrite, r.swCntl, 0x30003, smn},
        {A::kRead, r.swStatus, 0, smn},
        {A::kRead, r.swStatus, 0, smn},
        {A::kRead, r.swStatus, 1, smn},
        {A::kWrite, r.swStatus, 0, smn},
        {A::kWrite, r.romCtl, kRomCtlInit, smn},
        {A::kWrite, r.padA, b.initA, false},
        {A::kWrite, r.padMask, b.initMask, false},
        {A::kWrite, r.padEn, b.initEn, false},
        {A::kRead, r.romCtl, kRomCtlInit, smn},
    };
    expected.insert(expected.end(), core.begin(), core.end());
    if (gpiopad) expected.push_back({A::kWrite, r.romCtl2, kRomCtl2Init, false});
    EXPECT_EQ(b.rig.log, expected);

    // 256 bytes in: the read bit, and 64 data registers read in turn.
    std::copy_n(Pattern(256, 0x51).begin(), 256, b.chip.Contents().begin() + 0x200);
    const uint8_t read[4] = {0x03, 0x00, 0x02, 0x00};
    std::vector<uint8_t> in(256);
    b.rig.ClearLog();
    EXPECT_EQ(b.engine->Transfer(4, read, 0, nullptr, 256, in.data(), false), 260u);
    EXPECT_EQ(in, Pattern(256, 0x51));
    std::vector<uint32_t> dataReads, controlWrites;
    for (const A& a : b.rig.log) {
      if (a.kind == A::kRead && a.offset >= r.swData && a.offset < r.swData + 256)
        dataReads.push_back(a.offset - r.swData);
      if (a.kind == A::kWrite && a.offset == r.swCntl) controlWrites.push_back(a.value);
    }
    std::vector<uint32_t> every4(64);
    for (uint32_t j = 0; j < 64; ++j) every4[j] = 4 * j;
    EXPECT_EQ(dataReads, every4);
    EXPECT_EQ(controlWrites, (std::vector<uint32_t>{0x100 | 3u << 16 | r.readBit}));
  }
}

// The engines of classes 21 to 30: their transaction, register set and hooks.
TEST(RomSwEngines, ClassEnginesOfTheBackendSet) {
  spitest::SpiRig rig;
  using K = flash::RomSwTransaction;
  struct ClassCase {
    uint32_t asicClass;
    K kind;
    uint32_t romCtl;
    bool statusHook, closeHook, cuRegisters;
  };
  const ClassCase cases[] = {
      {21, K::kPellam, 0x5A094, false, false, false},
      {22, K::kPellam, 0x5A0B4, true, true, false},
      {23, K::kPellam, 0x5A384, false, false, false},
      {24, K::kPellam, 0x5A384, true, false, true},
      {25, K::kPellam, 0x5A384, true, false, true},
      {26, K::kPellam, 0x5A384, true, false, false},
      {27, K::kPellam, 0x5A384, false, false, false},
      {28, K::kGpioPad, 0x5A388, false, false, false},
      {29, K::kGpioPad, 0x5A388, false, false, false},
      {30, K::kGpioPad, 0x5A388, false, false, false},
  };
  auto& engines = flash::Backends()->classEngines;
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.asicClass);
    const flash::CRomSwSpi& e = *engines[c.asicClass - 21];
    EXPECT_EQ(e.Kind(), c.kind);
    EXPECT_EQ(e.Registers().romCtl, c.romCtl);
    EXPECT_EQ(e.HasStatusHook(), c.statusHook);
    EXPECT_EQ(e.HasCloseHook(), c.closeHook);
    EXPECT_EQ(e.Registers().cu.Present(), c.cuRegisters);
    EXPECT_EQ(e.Pins()[flash::kPinChipSelect].reg, e.Registers().padA);
  }
  EXPECT_EQ(flash::Backends()->engineA->Kind(), K::kBase);
  EXPECT_EQ(flash::Backends()->smnEngine->Kind(), K::kSmn);
  EXPECT_EQ(engines[3]->Registers().cu.seIndex, 0x30800u);
  EXPECT_EQ(engines[3]->Registers().cu.saConfigA, 0x89BCu);
  EXPECT_EQ(engines[3]->Registers().cu.saConfigB, 0x89C0u);
}

// A part row whose page is larger than the controller's window still moves at most 256 bytes
// per transaction.
TEST(RomSwEngines, TransactionsStayWithinTheDataWindow) {
  Board b(Kinds()[0], "W25X80");
  size_t i = b.Detect();
  ASSERT_LT(i, b.rig.ctx.spiPartCount);
  b.rig.ctx.spiParts[i].pageSize = 0x1000;
  auto data = Pattern(0x600, 0x0F);
  b.ctl.ClearTransactions();
  EXPECT_EQ(b.engine->Write(0x1000, data.size(), data.data(), false), data.size());
  std::vector<uint8_t> back(0x300);
  EXPECT_EQ(b.engine->Read(0x1080, back.size(), back.data(), false), back.size());
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 0x80));
  std::vector<size_t> writes, reads;
  for (const auto& t : b.ctl.Transactions()) {
    if (t.commandBytes[0] == 0x02) writes.push_back(t.dataOut.size());
    if (t.commandBytes[0] == 0x03) reads.push_back(t.dataIn.size());
  }
  EXPECT_EQ(writes, std::vector<size_t>(6, 256));
  EXPECT_EQ(reads, std::vector<size_t>(3, 256));
}

// The aperture read releases the four SPI pads (0x80700 on every engine), reads the window and
// puts the pads back, each side ending with a read of the pad enable register.
TEST(RomSwEngines, ApertureReadPadSequence) {
  const Kind& k = Kinds()[4];  // set 3: its transactions release other bits
  Board b(k, "W25X80");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  b.engine->noAperture = 0;
  b.rig.logging = true;
  b.rig.ClearLog();
  uint8_t buf[16];
  EXPECT_EQ(b.engine->Read(0x40, sizeof buf, buf, false), sizeof buf);
  const sim::RomSwRegisters& r = k.regs;
  using A = RegAccess;
  const uint32_t pads = 0x80700;
  // The status transaction that asks whether the chip is ready comes first.
  ASSERT_GT(b.rig.log.size(), 11u);
  const std::vector<A> pad(b.rig.log.end() - 11, b.rig.log.end());
  EXPECT_EQ(pad, (std::vector<A>{
                     {A::kRead, r.padMask, b.initMask, false},
                     {A::kRead, r.padEn, b.initEn, false},
                     {A::kRead, r.padA, b.initA, false},
                     {A::kWrite, r.padMask, b.initMask & ~pads, false},
                     {A::kWrite, r.padEn, b.initEn & ~pads, false},
                     {A::kWrite, r.padA, b.initA & ~pads, false},
                     {A::kRead, r.padEn, b.initEn & ~pads, false},
                     {A::kWrite, r.padA, b.initA, false},
                     {A::kWrite, r.padMask, b.initMask, false},
                     {A::kWrite, r.padEn, b.initEn, false},
                     {A::kRead, r.padEn, b.initEn, false},
                 }));
  EXPECT_EQ(b.rig.romBytesRead, sizeof buf);
}
