// The GPIO I2C back-end through CFlash on a board whose EEPROM sits on two GPIO lines. The
// built-in table has no board of this kind, so a text type table describes it: the detection
// names the lines and probes the EEPROM, the I2C sub-table gives the bus and the sequences.
#include "flash/backends/gpio_i2c.h"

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

// One board, ID 0x1234; the detection rules out every other device ID, then names the lines
// and reads offset 0 of the EEPROM at 0xA0. `sequences` are the sub-table's sequence records,
// `lines` the eight numbers of the line record.
std::string Table(const std::string& sequences, uint64_t size, const std::string& info,
                  const std::string& lines = "7e40 1 7e40 100 7e44 1 7e44 100") {
  char entry[128];
  std::snprintf(entry, sizeof entry, "type_table_entry2 0 0 \"EEPROM\" type_si2c %llx 1 1 1\n",
                static_cast<unsigned long long>(size));
  return "format 100\ni2c_table 1\ni2c_info " + info + "\n" + sequences + "type_table 1\n" + entry +
         "asic \"Panel 1234\" CLASS_5 1 0 0 0 0\n"
         "det_pcicmp 2 ffff 0 1233 det_fail\n"
         "det_pcicmp 2 ffff 1235 ffff det_fail\n"
         "det_si2ccfg " +
         lines +
         "\n"
         "det_si2cw1cmp a0 0 0 ff det_pass\n"
         "end\n";
}

// Sequences of the usual one-address-byte EEPROM at 0xA0 (as the built-in sub-tables give).
const char kOneByte[] =
    "i2c_wseq 1 0 1 0 0 0 0 0 0 0\n"
    "i2c_wseq i2cad 7 i2cad 6 i2cad 5 i2cad 4 i2cad 3 i2cad 2 i2cad 1 i2cad 0 0 0\n"
    "i2c_rseq 1 0 1 0 0 0 0 0 0 0\n"
    "i2c_rseq i2cad 7 i2cad 6 i2cad 5 i2cad 4 i2cad 3 i2cad 2 i2cad 1 i2cad 0 1 0\n"
    "i2c_rseq 1 0 1 0 0 0 0 1 0 0\n";
// Address bits 8 to 10 in the device address (parts of 512 bytes to 2 KiB).
const char kBlockBits[] =
    "i2c_wseq 1 0 1 0 i2cad a i2cad 9 i2cad 8 0 0 0\n"
    "i2c_wseq i2cad 7 i2cad 6 i2cad 5 i2cad 4 i2cad 3 i2cad 2 i2cad 1 i2cad 0 0 0\n"
    "i2c_rseq 1 0 1 0 i2cad a i2cad 9 i2cad 8 0 0 0\n"
    "i2c_rseq i2cad 7 i2cad 6 i2cad 5 i2cad 4 i2cad 3 i2cad 2 i2cad 1 i2cad 0 1 0\n"
    "i2c_rseq 1 0 1 0 0 0 0 1 0 0\n";
// Two word-address bytes, high byte first.
const char kTwoBytes[] =
    "i2c_wseq 1 0 1 0 0 0 0 0 0 0\n"
    "i2c_wseq i2cad f i2cad e i2cad d i2cad c i2cad b i2cad a i2cad 9 i2cad 8 0 0\n"
    "i2c_wseq i2cad 7 i2cad 6 i2cad 5 i2cad 4 i2cad 3 i2cad 2 i2cad 1 i2cad 0 0 0\n"
    "i2c_rseq 1 0 1 0 0 0 0 0 0 0\n"
    "i2c_rseq i2cad f i2cad e i2cad d i2cad c i2cad b i2cad a i2cad 9 i2cad 8 0 0\n"
    "i2c_rseq i2cad 7 i2cad 6 i2cad 5 i2cad 4 i2cad 3 i2cad 2 i2cad 1 i2cad 0 1 0\n"
    "i2c_rseq 1 0 1 0 0 0 0 1 0 0\n";

std::string Pin(const char* reg, int bit, bool invert) {
  return std::string(R"({"register": ")") + reg + R"(", "bit": )" + std::to_string(bit) +
         (invert ? R"(, "invert": true})" : "}");
}

// The board: lines on 0x7E40 (out) and 0x7E44 (in), clock bit 0, data bit 8.
std::string Board(const std::string& eeprom, bool invert = false, uint64_t stretchNs = 0) {
  return R"([{"kind": "gpu", "device_id": "0x1234", "rom": {"size": "0x800"},
             "i2c": {"gpio": {"clock_out": )" +
         Pin("0x7E40", 0, invert) + R"(, "data_out": )" + Pin("0x7E40", 8, invert) +
         R"(, "clock_in": )" + Pin("0x7E44", 0, invert) + R"(, "data_in": )" +
         Pin("0x7E44", 8, invert) + R"(, "stretch_ns": )" + std::to_string(stretchNs) +
         R"(}, "devices": [{"kind": "eeprom", )" + eeprom + "}]}}]";
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 29 + (i >> 8));
  return v;
}

struct GpioBoard {
  GpioBoard(const std::string& board, const std::string& table) : pc(board, table.c_str()) {
    pc.Log().SetEnabled(false);
    gpu = pc.Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
  }
  sim::I2cEeprom& Eeprom() { return *gpu->I2c()->Eeproms().at(0); }
  sim::I2cGpioLines& Lines() { return *gpu->I2c()->GpioLines(); }
  flash::GpioI2c& Backend() { return static_cast<flash::GpioI2c&>(*flash::Backends()->gpioI2c); }
  CFlash& Ctx() { return pc.Ctx(); }

  flashtest::SimPc pc;
  sim::GpuBoard* gpu = nullptr;
};

TEST(GpioI2c, DetectsProgramsVerifiesAndReadsBack) {
  GpioBoard b(Board(R"("size": 256, "page_size": 8)"), Table(kOneByte, 0x100, "5 1 8 1 100"));
  CFlash& ctx = b.Ctx();
  ASSERT_EQ(ctx.useParsedTable, 1);
  flashtest::DebugCapture debug(ctx);
  ASSERT_TRUE(b.pc.Select());
  EXPECT_NE(debug.Text().find("\n  si2cw1cmp(a0 0 0 ff 1) match"), std::string::npos);
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  EXPECT_EQ(ctx.romType, flash::TYPE_SI2C);
  EXPECT_EQ(CFlash::GetRomSize(ctx), 0x100u);
  EXPECT_EQ(b.Backend().half_clock, 5u);
  EXPECT_EQ(b.Backend().write_page, 8u);

  const std::vector<uint8_t> image = Pattern(256, 3);
  std::vector<uint8_t> source = image;
  EXPECT_EQ(CFlash::Write(ctx, 0, 256, source.data()), 256u);
  EXPECT_EQ(ctx.lastOk, 1);
  EXPECT_NE(debug.Text().find("  100/100 bytes written\n"), std::string::npos);
  EXPECT_EQ(b.Eeprom().Contents(), image);
  EXPECT_EQ(b.Eeprom().WriteCycles(), 32u);
  // Every page after the first found the EEPROM still writing the one before: the back-end
  // waited for its acknowledge instead of losing the page.
  EXPECT_GT(b.Eeprom().BusyNacks(), 31u);

  std::vector<uint8_t> back(256, 0);
  EXPECT_EQ(CFlash::Read(ctx, 0, 256, back.data()), 256u);
  EXPECT_EQ(back, image);
  // The closing STOP leaves both lines released.
  EXPECT_TRUE(b.Lines().Scl());
  EXPECT_TRUE(b.Lines().Sda());
}

// The addressing schemes of the sequence records: a write across block or high-byte
// boundaries lands where it should, and reads back.
TEST(GpioI2c, WordAddressSchemes) {
  struct Case {
    const char* name;
    const char* sequences;
    std::string eeprom;
    uint64_t size, offset;
  };
  const Case cases[] = {
      {"block bits in the device address", kBlockBits, R"("size": 2048, "page_size": 16)", 0x800,
       0x3F0},
      {"two address bytes", kTwoBytes, R"("size": 8192, "page_size": 32, "address_bytes": 2)",
       0x2000, 0x13E0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpioBoard b(Board(c.eeprom), Table(c.sequences, c.size, "5 1 10 1 100"));
    CFlash& ctx = b.Ctx();
    ASSERT_TRUE(b.pc.Select());
    const std::vector<uint8_t> data = Pattern(64, 0x40);
    EXPECT_EQ(CFlash::Write(ctx, c.offset, data.size(), data.data()), data.size());
    std::vector<uint8_t> expect(c.size, 0xFF);
    std::copy(data.begin(), data.end(), expect.begin() + long(c.offset));
    EXPECT_EQ(b.Eeprom().Contents(), expect);
    std::vector<uint8_t> back(data.size());
    EXPECT_EQ(CFlash::Read(ctx, c.offset, back.size(), back.data()), back.size());
    EXPECT_EQ(back, data);
  }
}

// Inverted pins (a line record mask with every bit set but the line's) and a device that
// stretches the clock for a while within the wait.
TEST(GpioI2c, InvertedLinesAndClockStretching) {
  GpioBoard b(Board(R"("size": 256)", true, 20000),
              Table(kOneByte, 0x100, "5 1 8 1 100",
                    "7e40 fffffffe 7e40 fffffeff 7e44 fffffffe 7e44 fffffeff"));
  CFlash& ctx = b.Ctx();
  ASSERT_TRUE(b.pc.Select());
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  EXPECT_EQ(b.Backend().lines[0].bit, 32u);
  EXPECT_EQ(b.Backend().lines[3].bit, 40u);
  const std::vector<uint8_t> data = Pattern(24, 9);
  EXPECT_EQ(CFlash::Write(ctx, 8, data.size(), data.data()), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), b.Eeprom().Contents().begin() + 8));
  // Released lines are a 0 in the inverted registers.
  EXPECT_EQ(ctx.ReadRegister(0x7E40) & 0x101, 0u);
  EXPECT_EQ(ctx.ReadRegister(0x7E44) & 0x101, 0u);
}

// Each failure ends in a short count and error 1, never in the full count. The probe of the
// stuck-clock board cannot succeed, so there the option that lets a failed probe count as a
// match ("-sst") selects the board.
TEST(GpioI2c, FailuresEndInShortCounts) {
  struct Case {
    const char* name;
    std::string board;
    uint64_t written, read;
  };
  const Case cases[] = {
      {"WP tied high: the verify finds the first page unchanged",
       Board(R"("size": 256, "write_protect": true)"), 0, 32},
      {"a write cycle that never ends: the acknowledge never comes",
       Board(R"("size": 256, "never_ready": true)"), 0, 0},
      {"a device holding the clock past the wait", Board(R"("size": 256)", false, 5000000), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpioBoard b(c.board, Table(kOneByte, 0x100, "5 1 8 1 100"));
    CFlash& ctx = b.Ctx();
    ctx.forceI2cMatch = 1;
    ASSERT_TRUE(b.pc.Select());
    const uint64_t startNs = b.pc.Machine().Clock().NowNs();
    std::vector<uint8_t> data = Pattern(32, 1);
    EXPECT_EQ(CFlash::Write(ctx, 0, data.size(), data.data()), c.written);
    EXPECT_EQ(ctx.error, flash::kErrorFailed);
    EXPECT_EQ(ctx.lastOk, 0);
    // Bounded on the virtual clock.
    EXPECT_LT(b.pc.Machine().Clock().NowNs() - startNs, 1000000000u);
    // A read counts only bytes that came off the bus.
    std::vector<uint8_t> back(32);
    EXPECT_EQ(CFlash::Read(ctx, 0, back.size(), back.data()), c.read);
  }
}

}  // namespace
