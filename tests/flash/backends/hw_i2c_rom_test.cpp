// The hardware I2C back-end on a class 6 board of the built-in table: the chip's I2C engine
// with a 24C01-style EEPROM (128 bytes, 8-byte pages) behind it.
#include "flash/backends/hw_i2c_rom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash/backends/backends.h"
#include "flash/flash_context.h"
#include "sim/board/gpu_board.h"
#include "sim/i2c/parts.h"
#include "support/flash_fixture.h"
#include "support/sim_pc.h"

namespace {

using flash::CFlash;
using sim::I2cEngine;

// A board the built-in table's class 6 record matches; `eeprom` holds extra EEPROM keys, and
// "none" leaves the bus without an EEPROM. "stuck" gives a board whose status register never
// shows an outcome (a read-only 0 where the engine would be).
std::string Class6Board(const std::string& eeprom = "") {
  if (eeprom == "stuck")
    return R"([{"kind": "gpu", "device_id": "0xAC05", "class": "0x038000",
               "straps": {"0x3E0": "0"}}])";
  std::string devices = eeprom == "none" ? ""
                                         : R"({"kind": "eeprom", "size": 128)" +
                                               (eeprom.empty() ? "" : ", " + eeprom) + "}";
  return R"([{"kind": "gpu", "device_id": "0xAC05", "class": "0x038000",
             "i2c": {"engine": {}, "devices": [)" +
         devices + "]}}]";
}

std::vector<uint8_t> Image(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(0x5A + i * 13);
  return v;
}

struct Class6 {
  explicit Class6(const std::string& eeprom = "") : pc(Class6Board(eeprom)) {
    pc.Log().SetEnabled(false);
    board = pc.Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
  }
  sim::I2cEngine& Engine() { return *board->I2c()->Engine(); }
  sim::I2cEeprom& Eeprom() { return *board->I2c()->Eeproms().at(0); }
  CFlash& Ctx() { return pc.Ctx(); }
  flash::HwI2cRom& Backend() {
    return static_cast<flash::HwI2cRom&>(*flash::Backends()->hardwareI2c);
  }

  flashtest::SimPc pc;
  sim::GpuBoard* board = nullptr;
};

TEST(HwI2cRom, Class6BoardProgramsAndReadsBackThroughTheBuiltinTable) {
  Class6 b;
  CFlash& ctx = b.Ctx();
  flashtest::DebugCapture debug(ctx);
  ASSERT_TRUE(b.pc.Select());
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  EXPECT_EQ(ctx.romType, flash::TYPE_DOVI2C);
  EXPECT_EQ(CFlash::GetRomSize(ctx), 0x80u);

  const std::vector<uint8_t> image = Image(128);
  std::vector<uint8_t> source = image;
  EXPECT_EQ(CFlash::Write(ctx, 0, 128, source.data()), 128u);
  EXPECT_EQ(ctx.lastOk, 1);
  EXPECT_EQ(b.Eeprom().Contents(), image);
  EXPECT_EQ(b.Eeprom().WriteCycles(), 16u);

  std::vector<uint8_t> back(128, 0);
  EXPECT_EQ(CFlash::Read(ctx, 0, 128, back.data()), 128u);
  EXPECT_EQ(back, image);
  const std::string text = debug.Text();
  EXPECT_NE(text.find("CFlash::Write(0,80,"), std::string::npos);
  EXPECT_NE(text.find("  rom_type = 8\n"), std::string::npos);
  EXPECT_NE(text.find("  80/80 bytes written\n"), std::string::npos);
  EXPECT_EQ(text.find("Length limit exceeds!"), std::string::npos);
  EXPECT_TRUE(CFlash::CloseAccess(ctx));
}

// Sixteen whole transfers at word addresses 0, 8, ... 120, each a START, the device address,
// the word address and eight bytes, and a STOP; pages the EEPROM is still writing come back
// unacknowledged and are sent again.
TEST(HwI2cRom, WritePagesAndReadPiecesAsTheEngineSeesThem) {
  Class6 b;
  ASSERT_TRUE(b.pc.Select());
  ASSERT_TRUE(CFlash::OpenAccess(b.Ctx()));
  std::vector<uint8_t> image = Image(128);
  ASSERT_EQ(b.Backend().Write(image.data(), 128, false), 128u);
  std::vector<uint32_t> addresses;
  size_t nacked = 0;
  for (const auto& t : b.Engine().Transfers()) {
    EXPECT_EQ(t.control & (I2cEngine::kStart | I2cEngine::kStop),
              I2cEngine::kStart | I2cEngine::kStop);
    EXPECT_EQ(t.count & 0x1FF, 0x109u);
    if (t.nack) {
      ++nacked;
      continue;
    }
    ASSERT_EQ(t.bytes.size(), 10u);
    EXPECT_EQ(t.bytes[0], 0xA0);
    addresses.push_back(t.bytes[1]);
  }
  ASSERT_EQ(addresses.size(), 16u);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(addresses[i], i * 8);
  EXPECT_GT(nacked, 0u) << "the 1000-read pause is shorter than the write cycle";
  EXPECT_EQ(b.Eeprom().BusyNacks(), nacked);

  // 40 bytes: the word address without STOP, then 16, 16 and 8 bytes.
  b.Ctx().ReadRegister(0);
  while (b.Eeprom().Busy()) b.Ctx().GetTimeMs();
  b.Engine().ClearTransfers();
  std::vector<uint8_t> back(40);
  ASSERT_EQ(b.Backend().Read(back.data(), 40), 40u);
  EXPECT_EQ(back, std::vector<uint8_t>(image.begin(), image.begin() + 40));
  const auto& t = b.Engine().Transfers();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].bytes, (std::vector<uint8_t>{0xA0, 0x00}));
  EXPECT_EQ(t[0].control & (I2cEngine::kStart | I2cEngine::kStop), I2cEngine::kStart);
  const uint32_t kinds = I2cEngine::kStart | I2cEngine::kStop | I2cEngine::kReceive;
  EXPECT_EQ(t[1].control & kinds, I2cEngine::kStart | I2cEngine::kReceive);
  EXPECT_EQ(t[1].bytes.size(), 17u) << "device address and 16 bytes";
  EXPECT_EQ(t[1].bytes[0], 0xA1);
  EXPECT_EQ(t[2].control & kinds, I2cEngine::kReceive);
  EXPECT_EQ(t[2].bytes.size(), 16u);
  EXPECT_EQ(t[3].control & kinds, I2cEngine::kStop | I2cEngine::kReceive);
  EXPECT_EQ(t[3].bytes.size(), 8u);
}

// A length that is not a multiple of the page: the last page carries only what was asked for
// (the source buffer is exactly that long, so a read past it shows under the sanitizers).
TEST(HwI2cRom, ShortLastPageSendsOnlyTheBytesAskedFor) {
  Class6 b;
  ASSERT_TRUE(b.pc.Select());
  ASSERT_TRUE(CFlash::OpenAccess(b.Ctx()));
  auto source = std::make_unique<uint8_t[]>(13);
  for (int i = 0; i < 13; ++i) source[i] = uint8_t(i + 1);
  EXPECT_EQ(b.Backend().Write(source.get(), 13, false), 13u);
  std::vector<uint8_t> expect(128, 0xFF);
  for (int i = 0; i < 13; ++i) expect[i] = uint8_t(i + 1);
  EXPECT_EQ(b.Eeprom().Contents(), expect);
  const auto& t = b.Engine().Transfers();
  EXPECT_EQ(t.back().bytes.size(), 7u) << "device address, word address 8, five bytes";
  EXPECT_EQ(t.back().count & 0xFF, 6u);

  // One byte: the word-address transfer does not write past a one-byte destination.
  auto one = std::make_unique<uint8_t[]>(1);
  while (b.Eeprom().Busy()) b.Ctx().GetTimeMs();
  EXPECT_EQ(b.Backend().Read(one.get(), 1), 1u);
  EXPECT_EQ(one[0], 1);
}

// A chunk above 16 bytes is cut to 16 and sent without a START: the engine, which holds no
// bus, refuses it, and the back-end reports the chunk as not sent.
TEST(HwI2cRom, OverlongChunkIsCutAndRefused) {
  Class6 b;
  ASSERT_TRUE(b.pc.Select());
  ASSERT_TRUE(CFlash::OpenAccess(b.Ctx()));
  flashtest::DebugCapture debug(b.Ctx());
  std::vector<uint8_t> data(17, 0x11);
  data[0] = 0xA0;
  EXPECT_EQ(b.Backend().WriteChunk(17, data.data(), 0), 0);
  EXPECT_EQ(b.Backend().failed, 1);
  EXPECT_EQ(debug.Text(), "Length limit exceeds!\n");
  const auto& t = b.Engine().Transfers();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].control & I2cEngine::kStart, 0u);
  EXPECT_EQ(t[0].count & 0xFF, 15u);
  EXPECT_TRUE(t[0].error);
}

// Failures end in a short count with error 1, never in the full count.
TEST(HwI2cRom, FailuresEndInShortCounts) {
  {
    SCOPED_TRACE("an EEPROM whose first write cycle never ends");
    Class6 b(R"("never_ready": true)");
    CFlash& ctx = b.Ctx();
    ASSERT_TRUE(b.pc.Select());
    std::vector<uint8_t> image = Image(128);
    // The pages the part took (the first one) without verification; none read back with it.
    ctx.verifyAfterWrite = 0;
    EXPECT_EQ(CFlash::Write(ctx, 0, 128, image.data()), 8u);
    EXPECT_EQ(ctx.error, flash::kErrorFailed);
    ctx.verifyAfterWrite = 1;
    EXPECT_EQ(CFlash::Write(ctx, 0, 128, image.data()), 0u);
    EXPECT_EQ(ctx.lastOk, 0);
    std::vector<uint8_t> back(128);
    EXPECT_EQ(CFlash::Read(ctx, 0, 128, back.data()), 0u);
  }
  {
    SCOPED_TRACE("a write-protected EEPROM takes every page and keeps its bytes");
    Class6 b(R"("write_protect": true)");
    CFlash& ctx = b.Ctx();
    ASSERT_TRUE(b.pc.Select());
    flashtest::DebugCapture debug(ctx);
    std::vector<uint8_t> image = Image(128);
    image[0] = 0xFF;  // what the erased part holds: the count stops at the first difference
    EXPECT_EQ(CFlash::Write(ctx, 0, 128, image.data()), 1u);
    EXPECT_EQ(ctx.lastOk, 0);
    EXPECT_NE(debug.Text().find("Rom[00000001] = FF, Expected = 67\n"), std::string::npos)
        << debug.Text();
    EXPECT_EQ(b.Eeprom().Contents(), std::vector<uint8_t>(128, 0xFF));
    // Without verification the part's word is all there is: every page was taken.
    ctx.verifyAfterWrite = 0;
    EXPECT_EQ(CFlash::Write(ctx, 0, 128, image.data()), 128u);
    EXPECT_EQ(ctx.lastOk, 1);
  }
  {
    SCOPED_TRACE("no EEPROM on the bus");
    Class6 b("none");
    CFlash& ctx = b.Ctx();
    ASSERT_TRUE(b.pc.Select());
    std::vector<uint8_t> back(128);
    EXPECT_EQ(CFlash::Read(ctx, 0, 128, back.data()), 0u);
    EXPECT_EQ(ctx.lastOk, 0);
  }
  {
    SCOPED_TRACE("a status register that never shows bits 0 to 2: each wait ends after its polls");
    Class6 b("stuck");
    CFlash& ctx = b.Ctx();
    ASSERT_TRUE(b.pc.Select());
    std::vector<uint8_t> image = Image(128);
    EXPECT_EQ(CFlash::Write(ctx, 0, 128, image.data()), 0u);
    EXPECT_EQ(b.Backend().done, 1);
    EXPECT_EQ(b.Backend().failed, 1);
    EXPECT_EQ(ctx.error, flash::kErrorFailed);
  }
}

}  // namespace
