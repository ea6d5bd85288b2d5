// The SiI1930 updater end to end on the board's own bus: every register access of the updater
// is bit-banged by the GPIO I2C back-end on the simulated open-drain lines, which the
// controller shares with nothing else. The built-in table names no board with this ROM type,
// so a text type table brings the board to it: its ASIC record names the lines and finds the
// controller by reading one of its registers, its I2C sub-table gives the bus timing and the
// controller's address in the write and read sequences (register number in place of the
// EEPROM address). The board is the example machine file sii1930_gpio_bus_board.json.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flash/backends/backends.h"
#include "flash/backends/gpio_i2c.h"
#include "flash/backends/sii1930_update.h"
#include "flash/flash_context.h"
#include "sim/board/gpu_board.h"
#include "sim/i2c/gpio_lines.h"
#include "sim/i2c/parts.h"
#include "sim/sii1930/controller.h"
#include "support/flash_fixture.h"
#include "support/sim_pc.h"

namespace {

using flash::CFlash;

const char kTable[] =
    "format 100\n"
    "i2c_table 2\n"
    "i2c_info a 1 80 1 80\n"
    // Write: 0xB0, the register.
    "i2c_wseq 1 0 1 1 0 0 0 0 0 0\n"
    "i2c_wseq i2cad 7 i2cad 6 i2cad 5 i2cad 4 i2cad 3 i2cad 2 i2cad 1 i2cad 0 0 0\n"
    // Read: 0xB0, the register, a repeated START, 0xB1.
    "i2c_rseq 1 0 1 1 0 0 0 0 0 0\n"
    "i2c_rseq i2cad 7 i2cad 6 i2cad 5 i2cad 4 i2cad 3 i2cad 2 i2cad 1 i2cad 0 1 0\n"
    "i2c_rseq 1 0 1 1 0 0 0 1 0 0\n"
    "type_table 6\n"
    "type_table_entry2 0 0 \"SiI 1930\" type_sii1930 4000 1 1 2\n"
    "asic \"Panel Bridge\" class_9 6 0 0 0 0\n"
    "det_pcicmp 2 ffff 0 70ff det_fail\n"
    "det_pcicmp 2 ffff 7101 ffff det_fail\n"
    "det_si2ccfg 7e40 1 7e40 100 7e44 1 7e44 100\n"
    "det_si2cw1cmp b0 0 0 ff det_pass\n"
    "end\n";

// The example board's devices, with `sii` merged into its controller's object.
std::string ExampleDevices(const nlohmann::json& sii) {
  const char* src = std::getenv("ROMFORGE_SOURCE_DIR");
  std::filesystem::path path = std::filesystem::path(src ? src : ".") / "tests" / "sim" / "data" /
                               "sii1930_gpio_bus_board.json";
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  nlohmann::json devices = nlohmann::json::parse(in).at("devices");
  devices.at(0).at("sii1930").merge_patch(sii);
  return devices.dump();
}

// Listens on the wires without ever driving them: the transfers as they pass, each the bytes
// from a START to the next START or STOP.
class BusAnalyser final : public sim::I2cDevice {
 public:
  struct Transfer {
    std::vector<uint8_t> bytes;
    bool repeatedStart = false;  // ended by a START, not a STOP
  };
  void Start() override { End(true); }
  void Stop() override { End(false); }
  bool Write(uint8_t byte) override {
    open_ = true;
    current_.bytes.push_back(byte);
    return false;
  }
  uint8_t Read() override { return 0xFF; }
  void ReadAcknowledged(bool) override {}

  std::vector<Transfer> transfers;

 private:
  void End(bool repeated) {
    if (open_) {
      current_.repeatedStart = repeated;
      transfers.push_back(current_);
    }
    current_ = {};
    open_ = false;
  }
  Transfer current_;
  bool open_ = false;
};

std::vector<uint8_t> Firmware(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + (i >> 6) + 0x21);
  return v;
}

struct SiiOnGpioBus {
  explicit SiiOnGpioBus(const nlohmann::json& sii = nlohmann::json::object())
      : pc(ExampleDevices(sii), kTable) {
    pc.Log().SetEnabled(false);
    board = pc.Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
    sim::VirtualClock& clock = pc.Machine().Clock();
    sim::ClockCosts costs = clock.Costs();
    costs.counterReadNs = 100000;  // the updater's long waits stay quick in real time
    clock.SetCosts(costs);
    board->I2c()->Bus().Attach(&analyser);
  }
  // Selected and opened, with the pins as the options give them: pads 3 and 4, set A (the
  // strap reads 1).
  bool Open() {
    if (!pc.Select() || !CFlash::OpenAccess(Ctx())) return false;
    Ctx().resetPin = 3;
    Ctx().programPin = 4;
    return Ctx().romType == flash::TYPE_SII1930;
  }
  uint64_t NowMs() { return pc.Machine().Clock().NowNs() / 1000000; }
  // Transfers that carried only the write address: acknowledge polls, in a run where every
  // write is acknowledged.
  size_t Polls() const {
    size_t n = 0;
    for (const auto& t : analyser.transfers) n += t.bytes == std::vector<uint8_t>{0xB0};
    return n;
  }
  // Write transfers that reached their register byte.
  size_t Writes() const {
    size_t n = 0;
    for (const auto& t : analyser.transfers)
      n += t.bytes.size() > 2 && t.bytes[0] == 0xB0 && !t.repeatedStart;
    return n;
  }
  CFlash& Ctx() { return pc.Ctx(); }
  sim::Sii1930& Controller() { return *board->Sii(); }
  sim::I2cGpioLines& Lines() { return *board->I2c()->GpioLines(); }

  flashtest::SimPc pc;
  sim::GpuBoard* board = nullptr;
  BusAnalyser analyser;
};

TEST(Sii1930GpioBus, ProgramsReadsTheVersionAndComparesTheChecksum) {
  SiiOnGpioBus b;
  CFlash& ctx = b.Ctx();
  ASSERT_EQ(ctx.useParsedTable, 1);
  flashtest::DebugCapture debug(ctx);
  ctx.debugLevel = 1;
  ASSERT_TRUE(b.Open());
  EXPECT_NE(debug.Text().find("\n  si2cw1cmp(b0 0 0 ff 1) match"), std::string::npos);
  // The bus really is the bit-banged back-end.
  auto* bus = dynamic_cast<flash::GpioI2c*>(flash::Backends()->sii1930->bus);
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->half_clock, 10u);
  EXPECT_EQ(bus->write_page, 0x80u);

  testing::internal::CaptureStdout();
  EXPECT_EQ(flash::ReadFirmwareVersion(ctx), 0x0215);
  EXPECT_FALSE(b.Controller().ProgrammingMode());

  // The firmware path: chunks of at most 1024 bytes, the first one erasing.
  const std::vector<uint8_t> fw = Firmware(2000);
  EXPECT_EQ(CFlash::Write(ctx, 0, 1024, fw.data()), 1024u);
  EXPECT_EQ(ctx.lastOk, 1);
  EXPECT_TRUE(b.Controller().ProgrammingMode());
  EXPECT_EQ(CFlash::Write(ctx, 1024, fw.size() - 1024, fw.data()), fw.size() - 1024);
  EXPECT_EQ(ctx.lastOk, 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\rSII1930 SST ROM Sector 254 of 255 - Erased (Ret Val #4 Result=1)"),
            std::string::npos);
  EXPECT_EQ(out.find("Writing Failed"), std::string::npos) << out;
  EXPECT_EQ(out.find("unable to erase"), std::string::npos) << out;

  const std::vector<uint8_t>& flashBytes = b.Controller().Flash();
  EXPECT_TRUE(std::equal(fw.begin(), fw.end(), flashBytes.begin()));
  EXPECT_EQ(flashBytes[fw.size()], 0xFF);

  // The check step: the controller's sum against the host's.
  const uint32_t device = flash::RomChecksum(ctx, 0, fw.size(), nullptr);
  EXPECT_EQ(device, flash::RomChecksum(ctx, 0, fw.size(), fw.data()));
  EXPECT_EQ(device, sim::Adler32Of(fw.data(), fw.size()));

  // Finishing: committed, the program line released and the controller restarted.
  testing::internal::CaptureStdout();
  EXPECT_EQ(CFlash::Write(ctx, 0xFFFF, fw.size() - 1024, fw.data()), fw.size() - 1024);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(b.Controller().FinishedUpdates(), 1u);
  EXPECT_EQ(b.Controller().Restarts(), 1u);
  EXPECT_FALSE(b.Controller().ProgrammingMode());
  // The closing STOP leaves both lines released.
  EXPECT_TRUE(b.Lines().Scl());
  EXPECT_TRUE(b.Lines().Sda());

  // Each program piece went out as one 14-byte block to register 0x40.
  size_t blocks = 0;
  for (const auto& t : b.analyser.transfers)
    if (t.bytes.size() == 16 && t.bytes[0] == 0xB0 && t.bytes[1] == 0x40) ++blocks;
  EXPECT_EQ(blocks, 250u + 1u);  // 2000 bytes in pieces of 8, and the finishing block
  // The back-end asks for the acknowledge after every write; the controller gives it to its
  // address even while the command just started runs, so each write costs one poll, no more.
  EXPECT_GT(b.Writes(), 1000u);
  EXPECT_EQ(b.Polls(), b.Writes());
}

// The controller's faults on the real bus end as they do on any bus: a short count with the
// failure line, a checksum that differs from the host's, a finish reported as a failure. A
// controller that never answers (its reset pad driven low) costs only the updater's own waits:
// a write refused at its address is not polled for.
TEST(Sii1930GpioBus, FaultsEndShort) {
  struct Case {
    const char* name;
    const char* sii;  // merged into the controller's object
    uint64_t start, length;
    uint64_t count;    // what the write returns
    const char* line;  // on standard output
    uint64_t waitsMs;  // the updater's own waits when nothing answers (0: not checked)
  };
  const Case cases[] = {
      {"erase never ends", R"({"faults": {"stuck_command": "0x81"}})", 0, 16, 0,
       "\nSII1930 SST ROM Sector 0  - unable to erase (Ret Val #ff Result=1)\n", 0},
      {"program never ends", R"({"faults": {"stuck_command": "0x0B"}})", 0x100, 16, 0,
       "\nWriting Failed. Result = 0 Tempbuff =0. Retry=E\n", 0},
      // The pads' waits, then four tries of the first piece with their pauses.
      {"held in reset", R"({"pins": {"output": "0x10"}})", 0, 16, 0, "",
       8 + 35 + 5010 + 10010 + 15010 + 20010},
      {"finish never ends", R"({"faults": {"stuck_command": "0x07"}})", 0xFFFF, 16, 0, "", 0},
  };
  const std::vector<uint8_t> fw = Firmware(0x110);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiiOnGpioBus b(nlohmann::json::parse(c.sii));
    ASSERT_TRUE(b.Open());
    testing::internal::CaptureStdout();
    const uint64_t before = b.NowMs();
    EXPECT_EQ(CFlash::Write(b.Ctx(), c.start, c.length, fw.data()), c.count);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(b.Ctx().lastOk, 0);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    if (c.waitsMs) {
      EXPECT_LT(b.NowMs() - before, c.waitsMs + 40)
          << "no acknowledge polling (a poll lasts 50 ms)";
    }
    EXPECT_TRUE(b.Lines().Scl());
    EXPECT_TRUE(b.Lines().Sda());
  }

  SiiOnGpioBus b(nlohmann::json::parse(R"({"faults": {"checksum_mismatch": true}})"));
  ASSERT_TRUE(b.Open());
  testing::internal::CaptureStdout();
  ASSERT_EQ(CFlash::Write(b.Ctx(), 0, 64, fw.data()), 64u);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(flash::RomChecksum(b.Ctx(), 0, 64, nullptr),
            flash::RomChecksum(b.Ctx(), 0, 64, fw.data()));
}

}  // namespace
