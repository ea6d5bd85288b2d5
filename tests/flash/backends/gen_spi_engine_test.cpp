// The SPI back-end's chip operations against the SPI NOR chip model: mostly through the base
// ROM_SW controller (whose transactions the model records), and once over bit-banged pins.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "flash/backends/gen_spi.h"
#include "flash/backends/rom_sw.h"
#include "sim/spi/parts.h"
#include "sim/spi/pin_block.h"
#include "sim/spi/rom_sw.h"
#include "support/spi_rig.h"

namespace {

using spitest::SpiRig;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7 + (i >> 8));
  return v;
}

// A chip behind the base ROM_SW controller, driven by the base engine.
struct ControllerBoard {
  explicit ControllerBoard(const sim::SpiPart& part)
      : chip(part, spitest::ChipTime(rig.clock)), ctl(sim::RomSwRegisters::Base(), chip) {
    rig.logging = false;
    // A slow bus: the status polls of long erases stay few, and quick in real time.
    rig.clock.SetCosts({10000, 1000, 10000000});
    rig.Attach(ctl);
    rig.ShowRom(&chip);
    engine.noAperture = 1;  // as the context hands it over by default
    chip.SetStatus(0);      // parts that power up protected start unprotected here
  }
  explicit ControllerBoard(const char* name) : ControllerBoard(*sim::FindSpiPart(name)) {}

  size_t Detect() { return engine.Detect(rig.ctx.spiParts.data(), rig.ctx.spiPartCount); }
  // Transactions whose first command byte is `opcode`.
  std::vector<sim::RomSwTransaction> With(uint8_t opcode) const {
    std::vector<sim::RomSwTransaction> out;
    for (auto& t : ctl.Transactions())
      if (!t.commandBytes.empty() && t.commandBytes[0] == opcode) out.push_back(t);
    return out;
  }
  double ElapsedMs(uint64_t startNs) const { return double(rig.clock.NowNs() - startNs) / 1e6; }

  SpiRig rig;
  sim::SpiFlashChip chip;
  sim::RomSwController ctl;
  flash::CRomSwSpi engine{&rig.ctx};
};

struct DetectCase {
  const char* part;
  const char* found;  // nullptr: no row
  size_t readIdTransactions;
};

// Rows are tried in table order; neighbouring rows with the same read-ID command share one
// transaction, and the first row whose compared ID bytes agree wins.
TEST(GenSpiDetect, AcrossCommandSets) {
  const DetectCase cases[] = {
      {"M25P80", "M25P80", 1},            // 0x9F, first run of rows
      {"IS25LP016D", "IS25LP016D", 2},    // 0x90 with three dummy bytes
      {"W25X10", "W25X10", 3},            // back to 0x9F
      {"W25Q40", "W25P40", 4},            // its 0x90 answer fits a row that compares no capacity
      {"SST25VF020B", "SST25VF020B", 6},  // set 5
      {"PM25LV010", "PM25LV010", 7},      // 0xAB
      {"AT25F1024", "AT25F1024", 12},     // 0x15
      {"BY25Q80BS", "BY25D80", 15},       // the same ID as the row before it
  };
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.part);
    ControllerBoard b(c.part);
    size_t i = b.Detect();
    ASSERT_LT(i, b.rig.ctx.spiPartCount);
    EXPECT_STREQ(b.rig.ctx.spiParts[i].name, c.found);
    EXPECT_EQ(b.engine.row, &b.rig.ctx.spiParts[i]);
    EXPECT_EQ(b.ctl.Transactions().size(), c.readIdTransactions);
  }

  ControllerBoard unknown(sim::GenericSpiPart({0x12, 0x34, 0x56}, 0x100000));
  EXPECT_EQ(unknown.Detect(), unknown.rig.ctx.spiPartCount);
  EXPECT_EQ(unknown.engine.row, nullptr);
  // One read-ID per run of rows: 0x9F, 0x90, 0x9F, 0x90, 0x9F, 0x90, 0xAB, 0x9F, 0xAB, 0x15,
  // 0x9F, 0x15, 0x9F, 0x90, 0x9F.
  std::vector<uint8_t> opcodes;
  for (auto& t : unknown.ctl.Transactions()) opcodes.push_back(t.commandBytes[0]);
  EXPECT_EQ(opcodes, (std::vector<uint8_t>{0x9F, 0x90, 0x9F, 0x90, 0x9F, 0x90, 0xAB, 0x9F, 0xAB,
                                           0x15, 0x9F, 0x15, 0x9F, 0x90, 0x9F}));
  EXPECT_EQ(unknown.ctl.Transactions()[1].commandBytes, (std::vector<uint8_t>{0x90, 0, 0, 0}));
}

TEST(GenSpiWrite, MidPageWriteStopsAtEachPageBoundary) {
  ControllerBoard b("M25P80");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  auto data = Pattern(300, 1);
  b.ctl.ClearTransactions();
  EXPECT_EQ(b.engine.Write(0x1F0, data.size(), data.data(), true), 300u);
  std::vector<size_t> sizes;
  for (auto& t : b.With(0x02)) sizes.push_back(t.dataOut.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{16, 256, 28}));
  auto& c = b.chip.Contents();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), c.begin() + 0x1F0));
  EXPECT_EQ(c[0x1EF], 0xFF);
  EXPECT_EQ(c[0x1F0 + 300], 0xFF);
}

TEST(GenSpiWrite, AutoAddressIncrementSequence) {
  ControllerBoard b("SST25VF020B");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  auto data = Pattern(6, 9);
  b.ctl.ClearTransactions();
  EXPECT_EQ(b.engine.Write(0x100, data.size(), data.data(), true), 6u);
  std::vector<std::vector<uint8_t>> commands;
  std::vector<size_t> dataBytes;
  for (auto& t : b.ctl.Transactions()) {
    if (t.commandBytes[0] == 0x05) continue;  // status polls
    commands.push_back(t.commandBytes);
    dataBytes.push_back(t.dataOut.size());
  }
  // With verification the range is read back once the chip has left the sequence.
  EXPECT_EQ(
      commands,
      (std::vector<std::vector<uint8_t>>{
          {0x06}, {0xAD, 0x00, 0x01, 0x00}, {0xAD}, {0xAD}, {0x04}, {0x03, 0x00, 0x01, 0x00}}));
  EXPECT_EQ(dataBytes, (std::vector<size_t>{0, 2, 2, 2, 0, 0}));
  EXPECT_FALSE(b.chip.InAai());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), b.chip.Contents().begin() + 0x100));
  // Reads of this part go in 256-byte units.
  std::vector<uint8_t> back(0x300);
  b.ctl.ClearTransactions();
  EXPECT_EQ(b.engine.Read(0x80, back.size(), back.data(), false), back.size());
  std::vector<size_t> reads;
  for (auto& t : b.With(0x03)) reads.push_back(t.dataIn.size());
  EXPECT_EQ(reads, (std::vector<size_t>{128, 256, 256, 128}));
}

// A bit that does not program, or a chip that ignores the sequence, shows only when the range
// is read back: with verification the count ends at the first byte that differs.
TEST(GenSpiWrite, AutoAddressIncrementVerifiesTheWrittenRange) {
  ControllerBoard b("SST25VF020B");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  b.chip.Faults().stuckBits.push_back({0x105, 0x01, false});
  std::vector<uint8_t> data(0x20, 0xA5);
  EXPECT_EQ(b.engine.Write(0x100, data.size(), data.data(), true), 5u);
  b.ctl.ClearTransactions();
  EXPECT_EQ(b.engine.Write(0x200, data.size(), data.data(), false), data.size());
  EXPECT_TRUE(b.With(0x03).empty()) << "without verification nothing is read back";

  // A protected chip keeps its contents; the page count is not trusted.
  ControllerBoard locked("SST25VF020B");
  ASSERT_LT(locked.Detect(), locked.rig.ctx.spiPartCount);
  locked.chip.SetStatus(0xFF);  // every protection bit: the whole array
  EXPECT_EQ(locked.engine.Write(0x100, data.size(), data.data(), true), 0u);
}

// The chip takes whole words from an even address: a range with an odd start or end is sent
// as whole words, the bytes outside it as 0xFF, and the bytes around it stay erased.
TEST(GenSpiWrite, AutoAddressIncrementOddEdges) {
  struct OddCase {
    uint32_t address;
    std::vector<std::vector<uint8_t>> words;  // data of each 0xAD transaction
  };
  const OddCase cases[] = {
      {0x101, {{0xFF, 0x10}, {0x11, 0x12}}},
      {0x200, {{0x10, 0x11}, {0x12, 0xFF}}},
  };
  for (const OddCase& c : cases) {
    SCOPED_TRACE(c.address);
    ControllerBoard b("SST25VF020B");
    ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
    const uint8_t data[3] = {0x10, 0x11, 0x12};
    b.ctl.ClearTransactions();
    EXPECT_EQ(b.engine.Write(c.address, 3, data, true), 3u);
    std::vector<std::vector<uint8_t>> words;
    for (auto& t : b.With(0xAD)) words.push_back(t.dataOut);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(b.With(0xAD).at(0).commandBytes,
              (std::vector<uint8_t>{0xAD, 0x00, uint8_t(c.address >> 8), 0x00}));
    const auto& rom = b.chip.Contents();
    EXPECT_EQ(rom[c.address - 1], 0xFF);
    EXPECT_TRUE(std::equal(data, data + 3, rom.begin() + c.address));
    EXPECT_EQ(rom[c.address + 3], 0xFF);
  }
}

TEST(GenSpiErase, EraseWriteReadBack) {
  ControllerBoard b("W25X40");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  std::fill(b.chip.Contents().begin(), b.chip.Contents().end(), uint8_t(0x00));
  EXPECT_EQ(b.engine.Erase(true), 0x80000u);
  auto image = Pattern(0x80000, 3);
  EXPECT_EQ(b.engine.Write(0, image.size(), image.data(), true), image.size());
  std::vector<uint8_t> back(image.size());
  EXPECT_EQ(b.engine.Read(0, back.size(), back.data(), false), back.size());
  EXPECT_EQ(back, image);
}

TEST(GenSpiErase, BlankCheckOnlyWithVerifyIn128ByteBlocks) {
  ControllerBoard b("W25X40");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  b.ctl.ClearTransactions();
  b.rig.ctx.debugLevel = 1;
  b.rig.ctx.debugPath.clear();
  testing::internal::CaptureStdout();
  EXPECT_EQ(b.engine.Erase(false), 0x80000u);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(b.With(0x03).empty());  // the status polls fit in the history, reads would too
  EXPECT_EQ(b.chip.Stats().erases, 1u);
  // The closing line belongs to the blank check.
  EXPECT_GE(out.size(), 18u);
  EXPECT_EQ(out.substr(out.size() - 18), "Skip Verification\n");
  EXPECT_EQ(out.find("CGenSPI::Erase() ends\n"), std::string::npos);
  b.ctl.ClearTransactions();
  testing::internal::CaptureStdout();
  EXPECT_EQ(b.engine.Erase(true), 0x80000u);
  std::fflush(stdout);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(out.size() - 22), "CGenSPI::Erase() ends\n");
  // The blank check reads in 128-byte blocks.
  auto reads = b.With(0x03);
  EXPECT_EQ(reads.size(), 0x80000u / 128);
  for (auto& t : reads) ASSERT_EQ(t.dataIn.size(), 128u);
}

TEST(GenSpiErase, StatusIsClearedFirstOnlyWhenProtected) {
  for (uint8_t status : {uint8_t(0x00), uint8_t(0x0C)}) {
    SCOPED_TRACE(int(status));
    ControllerBoard b("SST25VF040");
    ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
    b.chip.SetStatus(status);
    std::fill(b.chip.Contents().begin(), b.chip.Contents().end(), uint8_t(0x00));
    EXPECT_EQ(b.engine.Erase(false), 0x80000u);
    EXPECT_EQ(b.chip.Contents()[0x7FFFF], 0xFF);
    EXPECT_EQ(b.chip.Stats().statusWrites, status ? 1u : 0u);
  }
}

// A part with an enable-write-status command gets it; one without gets write enable and one
// status read. Either way the status register then holds the value.
TEST(GenSpiStatus, WriteStatusWithAndWithoutEnableWriteStatus) {
  struct StatusCase {
    const char* part;
    std::vector<std::vector<uint8_t>> before;  // commands ahead of the write-status command
  };
  const StatusCase cases[] = {
      {"SST25VF040", {{0x50}}},
      {"M25P80", {{0x06}, {0x05}}},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.part);
    ControllerBoard b(c.part);
    ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
    b.ctl.ClearTransactions();
    b.engine.WriteStatus(0x0C);
    const auto& t = b.ctl.Transactions();
    ASSERT_GT(t.size(), c.before.size());
    for (size_t i = 0; i < c.before.size(); ++i) EXPECT_EQ(t[i].commandBytes, c.before[i]);
    EXPECT_EQ(t[c.before.size()].commandBytes, (std::vector<uint8_t>{0x01}));
    EXPECT_EQ(t[c.before.size()].dataOut, (std::vector<uint8_t>{0x0C}));
    EXPECT_EQ(b.chip.Status() & 0x0C, 0x0C);
  }
}

TEST(GenSpiErase, ProtectedChipRefuses) {
  ControllerBoard b("M25P80");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  b.chip.SetStatus(0x1C);  // every block protected
  std::fill(b.chip.Contents().begin(), b.chip.Contents().end(), uint8_t(0x5A));
  EXPECT_LT(b.engine.Erase(true), 0x100000u);
  EXPECT_EQ(b.chip.Contents()[0], 0x5A);
}

TEST(GenSpiErase, SectorEraseChecksTheSector) {
  ControllerBoard b("GD25Q80C");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  std::fill(b.chip.Contents().begin(), b.chip.Contents().end(), uint8_t(0x00));
  EXPECT_EQ(b.engine.SectorErase(3, true), 0x1000u);
  EXPECT_EQ(b.chip.Contents()[0x3000], 0xFF);
  EXPECT_EQ(b.chip.Contents()[0x3FFF], 0xFF);
  EXPECT_EQ(b.With(0xD8).at(0).commandBytes, (std::vector<uint8_t>{0xD8, 0x00, 0x30, 0x00}));
}

TEST(GenSpiFailures, NeverReadyTimesOutOnTheVirtualClock) {
  ControllerBoard b("M25P80");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  b.chip.Faults().neverReady = true;
  b.rig.ctx.debugLevel = 1;
  b.rig.ctx.debugPath.clear();

  auto data = Pattern(512, 5);
  uint64_t start = b.rig.clock.NowNs();
  EXPECT_EQ(b.engine.Write(0, data.size(), data.data(), true), 0u);
  EXPECT_GE(b.ElapsedMs(start), 1000.0);
  EXPECT_LT(b.ElapsedMs(start), 1100.0);

  b.chip.PowerCycle();
  start = b.rig.clock.NowNs();
  testing::internal::CaptureStdout();
  EXPECT_EQ(b.engine.Erase(true), 0u);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("hit timeout in bulk erase\n"), std::string::npos);
  EXPECT_GE(b.ElapsedMs(start), 18000.0);
  EXPECT_LT(b.ElapsedMs(start), 18100.0);

  // A sector erase and a status write give up after 8 seconds.
  b.chip.PowerCycle();
  start = b.rig.clock.NowNs();
  EXPECT_EQ(b.engine.SectorErase(1, true), 0u);
  EXPECT_GE(b.ElapsedMs(start), 8000.0);
  EXPECT_LT(b.ElapsedMs(start), 8100.0);
  b.chip.PowerCycle();
  start = b.rig.clock.NowNs();
  b.engine.WriteStatus(0);
  EXPECT_GE(b.ElapsedMs(start), 8000.0);
  EXPECT_LT(b.ElapsedMs(start), 8100.0);
}

// A busy chip answers only status reads. A read waits (on the context clock, at most the
// status-write limit) until the chip is ready; one that stays busy reads nothing. The same
// holds for the ROM_SW engine's reads through the ROM aperture.
TEST(GenSpiFailures, ReadsWaitForABusyChip) {
  for (uint8_t noAperture : {1, 0}) {
    SCOPED_TRACE(noAperture ? "SPI read" : "aperture read");
    ControllerBoard b("M25P80");
    ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
    b.engine.noAperture = noAperture;
    auto data = Pattern(0x100, 3);
    std::copy(data.begin(), data.end(), b.chip.Contents().begin() + 0x20000);
    // A sector erase sent by hand: the chip is busy for the erase's time.
    const uint8_t wren = 0x06, erase[4] = {0xD8, 0x00, 0x00, 0x00};
    b.engine.Transfer(1, &wren, 0, nullptr, 0, nullptr, false);
    b.engine.Transfer(4, erase, 0, nullptr, 0, nullptr, false);
    ASSERT_TRUE(b.chip.Busy());
    std::vector<uint8_t> back(data.size());
    EXPECT_EQ(b.engine.Read(0x20000, back.size(), back.data(), false), back.size());
    EXPECT_EQ(back, data);
    EXPECT_FALSE(b.chip.Busy());

    b.chip.Faults().neverReady = true;
    b.engine.Transfer(1, &wren, 0, nullptr, 0, nullptr, false);
    b.engine.Transfer(4, erase, 0, nullptr, 0, nullptr, false);
    uint64_t start = b.rig.clock.NowNs();
    EXPECT_EQ(b.engine.Read(0x20000, back.size(), back.data(), false), 0u);
    EXPECT_GE(b.ElapsedMs(start), 8000.0);
    EXPECT_LT(b.ElapsedMs(start), 8100.0);
  }
}

// The engine reads at once when it knows the chip is idle: its own status read found it not
// busy and only reads went out since. Over a whole erase, write and read-back no status read
// that found the chip idle is followed by another one before some other command.
TEST(GenSpiReads, NoSecondStatusReadOfAChipSeenIdle) {
  for (uint8_t noAperture : {1, 0}) {
    SCOPED_TRACE(noAperture ? "SPI read" : "aperture read");
    ControllerBoard b("M25P80");
    ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
    b.engine.noAperture = noAperture;
    b.ctl.ClearTransactions();
    auto data = Pattern(0x1000, 9);
    ASSERT_EQ(b.engine.Erase(true), 0x100000u);
    ASSERT_EQ(b.engine.Write(0x3000, data.size(), data.data(), true), data.size());
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(b.engine.Read(0x3000, back.size(), back.data(), false), back.size());
    EXPECT_EQ(back, data);

    bool idleSeen = false;
    size_t statusReads = 0;
    for (const sim::RomSwTransaction& t : b.ctl.Transactions()) {
      const bool status = t.commandBytes[0] == 0x05;
      if (status) {
        ++statusReads;
        EXPECT_FALSE(idleSeen) << "status read no. " << statusReads << " asks an idle chip again";
      }
      if (t.commandBytes[0] != 0x03) idleSeen = status && (t.dataIn.at(0) & 1) == 0;
    }
    EXPECT_GT(statusReads, 32u);  // the write enable checks and the polls
  }
}

// What the engine knows is lost with any other command (sent by hand here), for another
// context, when it detects the part again, and when its own poll gave up on a chip that stayed
// busy: the next read asks.
TEST(GenSpiReads, AnyOtherCommandOrAFailedPollMakesTheNextReadAsk) {
  ControllerBoard b("M25P80");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  uint8_t byte = 0;
  ASSERT_EQ(b.engine.ReadStatus(), 0u);
  ASSERT_TRUE(b.engine.KnownIdle());
  const uint8_t wren = 0x06;
  b.engine.Transfer(1, &wren, 0, nullptr, 0, nullptr, false);
  EXPECT_FALSE(b.engine.KnownIdle());
  b.ctl.ClearTransactions();
  EXPECT_EQ(b.engine.Read(0, 1, &byte, false), 1u);
  EXPECT_EQ(b.With(0x05).size(), 1u);
  EXPECT_TRUE(b.engine.KnownIdle());

  b.ctl.ClearTransactions();
  EXPECT_EQ(b.engine.Read(0, 1, &byte, false), 1u);
  EXPECT_TRUE(b.With(0x05).empty());
  // The engines are shared: bound to another context, the engine knows nothing of its chip.
  {
    flash::CFlash other;
    b.engine.ctx = &other;
    EXPECT_FALSE(b.engine.KnownIdle());
    b.engine.ctx = &b.rig.ctx;
  }
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  EXPECT_FALSE(b.engine.KnownIdle());

  // A page program that never finishes: the write gives up, and a read then waits again.
  b.chip.Faults().neverReady = true;
  auto data = Pattern(0x100, 1);
  EXPECT_EQ(b.engine.Write(0, data.size(), data.data(), true), 0u);
  EXPECT_FALSE(b.engine.KnownIdle());
  const uint64_t start = b.rig.clock.NowNs();
  EXPECT_EQ(b.engine.Read(0, 1, &byte, false), 0u);
  EXPECT_GE(b.ElapsedMs(start), 8000.0);
}

TEST(GenSpiFailures, StuckBitGivesAShortVerify) {
  ControllerBoard b("M25P80");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  b.chip.Faults().stuckBits.push_back({0x123, 0x01, false});
  std::vector<uint8_t> data(0x400, 0xA5);
  EXPECT_EQ(b.engine.Write(0, data.size(), data.data(), true), 0x123u);
  // Without verification the same write counts every byte.
  b.chip.PowerCycle();
  EXPECT_EQ(b.engine.Write(0x800, data.size(), data.data(), false), data.size());
}

TEST(GenSpiFailures, ControllerThatNeverCompletes) {
  ControllerBoard b("M25P80");
  ASSERT_LT(b.Detect(), b.rig.ctx.spiPartCount);
  b.ctl.Knobs().neverCompletes = true;
  uint64_t start = b.rig.clock.NowNs();
  EXPECT_EQ(b.engine.ReadStatus(), 0xFF);
  EXPECT_GT(b.ElapsedMs(start), 250.0);
  EXPECT_LT(b.ElapsedMs(start), 260.0);
  auto data = Pattern(16, 1);
  EXPECT_EQ(b.engine.Write(0, data.size(), data.data(), true), 0u);
  EXPECT_EQ(b.engine.Erase(true), 0u);
}

TEST(GenSpiTransfer, RefusesWhatTheControllerCannotHold) {
  ControllerBoard b("M25P80");
  b.rig.logging = true;
  uint8_t cmd[5] = {0x03, 0, 0, 0, 0};
  std::vector<uint8_t> buf(300);
  b.rig.ClearLog();
  EXPECT_EQ(b.engine.Transfer(5, cmd, 0, nullptr, 1, buf.data(), false), 0u);
  EXPECT_EQ(b.engine.Transfer(0, cmd, 0, nullptr, 1, buf.data(), false), 0u);
  EXPECT_EQ(b.engine.Transfer(4, cmd, 257, buf.data(), 0, nullptr, false), 0u);
  EXPECT_EQ(b.engine.Transfer(4, cmd, 0, nullptr, 257, buf.data(), false), 0u);
  EXPECT_EQ(b.engine.Transfer(4, cmd, 1, buf.data(), 1, buf.data(), false), 0u);
  EXPECT_TRUE(b.rig.log.empty());
  EXPECT_EQ(b.engine.Transfer(4, cmd, 0, nullptr, 256, buf.data(), false), 260u);

  // A part row whose command does not fit in four bytes sends nothing.
  flash::SpiCommandDescriptor wide{0x03, 4, 0};
  EXPECT_EQ(flash::CGenSPI::BuildCommand(cmd, wide, 0x123456), 0u);
  flash::SpiCommandDescriptor id{0x90, 0, 3};
  EXPECT_EQ(flash::CGenSPI::BuildCommand(cmd, id, 0), 4u);
}

// Plain bit-banged SPI over the pins the built-in table names.
TEST(GenSpiBitBang, WholeChipOverThePins) {
  SpiRig rig;
  rig.logging = false;
  sim::SpiFlashChip chip(*sim::FindSpiPart("M25P05"), spitest::ChipTime(rig.clock));
  sim::SpiPinConfig pins;
  pins.chipSelect = {0x179C, 19};
  pins.clock = {0x179C, 10};
  pins.dataOut = {0x179C, 9};
  pins.dataIn = {0x17A4, 8};
  // The GPIO block's pad mask and enable registers as firmware leaves them: the pads are the
  // block's, the three outputs enabled.
  pins.ownerReg = 0x1798;
  pins.enableReg = 0x17A0;
  pins.registers = {{0x179C, 1u << 19}, {0x1798, 0x80700}, {0x17A0, 0x80600}};
  sim::SpiPinBlock block(pins, chip);
  rig.Attach(block);

  flash::CGenSPI engine(&rig.ctx);
  const flash::TableWord* table = flash::BuiltinTypeTable();
  const flash::TableWord* header =
      flash::FindTypeRecord(flash::kSwspiTable, table, flash::TableEnd(table));
  ASSERT_NE(header, nullptr);
  engine.LoadSoftwareSpi(flash::NextRecord(header), flash::TableEnd(table));
  EXPECT_EQ(engine.Pins()[flash::kPinDataIn].reg, 0x17A4u);
  EXPECT_EQ(engine.Pins()[flash::kPinChipSelect].bit, 19u);

  size_t i = engine.Detect(rig.ctx.spiParts.data(), rig.ctx.spiPartCount);
  ASSERT_LT(i, rig.ctx.spiPartCount);
  EXPECT_STREQ(rig.ctx.spiParts[i].name, "M25P05");
  EXPECT_EQ(engine.Erase(true), 0x10000u);
  auto image = Pattern(0x10000, 11);
  EXPECT_EQ(engine.Write(0, image.size(), image.data(), true), image.size());
  EXPECT_EQ(chip.Contents(), image);
  // The lines rest with chip select high.
  EXPECT_NE(block.Peek(0x179C) & (1u << 19), 0u);
}

}  // namespace
