// The image program engine's firmware path on a board whose ROM type is the SiI1930
// microcontroller's flash, reached over the board's GPIO I2C lines: the caller feeds the
// firmware in chunks of at most 1024 bytes, then the check, then the finishing call. The
// built-in table names no such board, so a text table brings the board to that type.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "sim/sii1930/controller.h"
#include "support/board_pc.h"

namespace {

using cmdtest::BoardPc;
using flashcmd::CFlashCmd;

const char kTable[] =
    "format 100\n"
    "i2c_table 2\n"
    "i2c_info a 1 80 1 80\n"
    "i2c_wseq 1 0 1 1 0 0 0 0 0 0\n"
    "i2c_wseq i2cad 7 i2cad 6 i2cad 5 i2cad 4 i2cad 3 i2cad 2 i2cad 1 i2cad 0 0 0\n"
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

std::string SiiBoard(const std::string& faults = "{}") {
  return R"([{"kind": "gpu", "device_id": "0x7100", "registers": {"0xC": "0x8"},
             "sii1930": {"address": "0x58", "version": "0x0215",
                         "pins": {"set": "a", "reset": 3, "program": 4}, "faults": )" +
         faults + R"(},
             "i2c": {"gpio": {"clock_out": {"register": "0x7E40", "bit": 0},
                              "data_out": {"register": "0x7E40", "bit": 8},
                              "clock_in": {"register": "0x7E44", "bit": 0},
                              "data_in": {"register": "0x7E44", "bit": 8}}}}])";
}

std::vector<std::uint8_t> Firmware(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i * 7 + (i >> 6) + 0x21);
  return v;
}

struct SiiPc {
  explicit SiiPc(const std::string& faults = "{}") : pc(SiiBoard(faults), kTable) {
    sim::ClockCosts costs = pc.Machine().Clock().Costs();
    costs.counterReadNs = 100000;  // the controller's long waits stay quick in real time
    pc.Machine().Clock().SetCosts(costs);
    pc.Ctx().resetPin = 3;
    pc.Ctx().programPin = 4;
  }
  sim::Sii1930& Controller() { return *pc.Board().Sii(); }
  BoardPc pc;
};

// Runs the path as the program command does: the buffer holds the whole firmware; each call
// passes the length of the next chunk, and the check gets the firmware's length.
int DriveFirmware(CFlashCmd& cmd, std::vector<std::uint8_t>& fw, std::vector<int>& steps) {
  cmd.state = 26;
  int r = flashcmd::ProgramImage(cmd, 0, fw.data(), fw.size());
  steps.push_back(r);
  if (r != 11) return r;
  cmd.state = 12;
  while (cmd.progress < fw.size()) {
    const std::uint64_t chunk = std::min<std::uint64_t>(fw.size() - cmd.progress, 1024);
    r = flashcmd::ProgramImage(cmd, 0, fw.data(), chunk);
    steps.push_back(r);
    if (r != 12) return r;
  }
  cmd.state = 14;
  r = flashcmd::ProgramImage(cmd, 0, fw.data(), fw.size());
  steps.push_back(r);
  return r;
}

TEST(FirmwarePath, ChunksCheckAndFinish) {
  struct Case {
    const char* name;
    std::string faults;
    bool force;
    int state;
    unsigned finished;
  };
  const Case cases[] = {
      {"a download that checks", "{}", false, 0, 1},
      {"the controller's sum differs", R"({"checksum_mismatch": true})", false, 26, 0},
      {"the controller's sum differs, forced", R"({"checksum_mismatch": true})", true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiiPc b(c.faults);
    CFlashCmd& cmd = b.pc.Cmd();
    cmd.force = c.force;
    std::vector<std::uint8_t> fw = Firmware(2000);
    std::vector<int> steps;
    testing::internal::CaptureStdout();
    const int r = DriveFirmware(cmd, fw, steps);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, c.state);
    EXPECT_EQ(steps, (std::vector<int>{11, 12, 12, c.state}));
    EXPECT_EQ(cmd.progress, fw.size());
    EXPECT_TRUE(std::equal(fw.begin(), fw.end(), b.Controller().Flash().begin()));
    // Both sides sum the same way.
    EXPECT_EQ(cmd.imageChecksum, sim::Adler32Of(fw.data(), fw.size()));
    EXPECT_EQ(cmd.romChecksum, cmd.imageChecksum + (c.faults == "{}" ? 0 : 1));
    EXPECT_EQ(b.Controller().FinishedUpdates(), c.finished);
    EXPECT_EQ(b.pc.Ctx().accessOpen, 0);
  }
  // State 15: the path is over.
  SiiPc b;
  std::vector<std::uint8_t> fw = Firmware(16);
  b.pc.Cmd().state = 15;
  EXPECT_EQ(flashcmd::ProgramImage(b.pc.Cmd(), 0, fw.data(), fw.size()), 0);
  EXPECT_EQ(b.Controller().FinishedUpdates(), 0u);
}

}  // namespace
