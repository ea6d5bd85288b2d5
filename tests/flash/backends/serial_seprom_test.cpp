// The serial EEPROM back-ends through the flash context, on boards whose serial-ROM controller
// drives a chip of each family. The bridge boards (class 7) are found through the built-in
// table; the built-in table has no board with the controller in its own register aperture, so
// those are described by a text type table here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flash/backends/backends.h"
#include "flash/backends/tolm_serial.h"
#include "flash/flash_context.h"
#include "sim/board/gpu_board.h"
#include "sim/board/seprom_json.h"
#include "sim/seprom/controller.h"
#include "support/flash_fixture.h"
#include "support/sim_pc.h"

namespace {

using flash::CFlash;

// Straps 0 to 3 of register 0x1000 select the part.
constexpr const char* kDirectTable = R"(format 100
type_table 1
type_table_entry 0 3 "AT25F512" type_tolm_at25f 10000 1 1
type_table_entry 1 3 "SST25VF010" type_tolm_sst 20000 1 1
type_table_entry 2 3 "M25P10" type_tolm_stm25p 20000 1 1
type_table_entry 3 3 "AT25F1024" type_tolm_at25f 20000 1 1
asic "Serial 5159" class_3 1 1000 0 3 0
det_pcicmp 2 ffff 5159 5159 det_pass
end
)";

// `chip`: the members of the chip object after the part's name.
std::string BridgeBoard(int strap, const std::string& part, const std::string& chip = "",
                        const std::string& seprom = "") {
  return R"({"kind": "gpu", "device_id": "0x7A7A", "index_pairs": [{"index": "0xA0",
      "data": "0xA4", "straps": {"0x0": "0x10", "0xC0": ")" +
         std::to_string(strap << 11) + R"("}}], "seprom": {"wiring": "bridge", )" + seprom +
         R"("chip": {"part": ")" + part + "\"" + chip + "}}}";
}

std::string DirectBoard(int strap, const std::string& part, const std::string& chip = "",
                        const std::string& seprom = "") {
  return R"({"kind": "gpu", "device_id": "0x5159", "straps": {"0x1000": ")" +
         std::to_string(strap) + R"("}, "seprom": {)" + seprom + R"("chip": {"part": ")" + part +
         "\"" + chip + "}}}";
}

struct SerialBoard {
  // `accessNs`: the cost of one bus access; a slow bus keeps the polls of long erases few.
  explicit SerialBoard(const std::string& device, bool direct = false, uint64_t accessNs = 10000)
      : pc("[" + device + "]", direct ? kDirectTable : nullptr) {
    board = pc.Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
    ctl = sim::BoardSeprom(*board);
    sim::ClockCosts costs = pc.Machine().Clock().Costs();
    costs.accessNs = accessNs;
    pc.Machine().Clock().SetCosts(costs);
  }
  CFlash& Ctx() { return pc.Ctx(); }
  sim::SpiFlashChip& Chip() { return *board->SpiChip(); }
  bool Open() { return pc.Select() && CFlash::OpenAccess(Ctx()); }
  // Transactions that begin with `opcode`.
  std::vector<sim::SepromTransaction> With(uint8_t opcode) const {
    std::vector<sim::SepromTransaction> out;
    for (const auto& t : ctl->Transactions())
      if (t.out[0] == opcode) out.push_back(t);
    return out;
  }

  flashtest::SimPc pc;
  sim::GpuBoard* board = nullptr;
  sim::SepromController* ctl = nullptr;
};

std::vector<uint8_t> Image(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 13 + (i >> 9));
  v[0] = 0x55;
  v[1] = 0xAA;
  return v;
}

// Erase a chip full of zeros, write an image over the first `written` bytes (0: all of it),
// read the whole chip back.
void ProgramAndReadBack(SerialBoard& b, uint64_t size, uint64_t written = 0) {
  CFlash& ctx = b.Ctx();
  std::fill(b.Chip().Contents().begin(), b.Chip().Contents().end(), uint8_t(0x00));
  EXPECT_EQ(CFlash::BulkErase(ctx), size);
  EXPECT_EQ(b.Chip().Contents(), std::vector<uint8_t>(size, 0xFF));
  if (written == 0) written = size;
  auto image = Image(written);
  EXPECT_EQ(CFlash::Write(ctx, 0, written, image.data()), written);
  image.resize(size, 0xFF);
  EXPECT_EQ(b.Chip().Contents(), image);
  std::vector<uint8_t> back(size);
  EXPECT_EQ(CFlash::Read(ctx, 0, size, back.data()), size);
  EXPECT_EQ(back, image);
  EXPECT_EQ(ctx.lastOk, 1);
}

struct PartCase {
  int strap;
  const char* part;
  uint32_t type;
  uint64_t size;
  const char* eraseLine;  // the chip-erase command as the debug file shows it
};

TEST(SerialSeprom, BridgeBoardsProgramEachStrappedPartThroughTheBuiltinTable) {
  const PartCase cases[] = {
      {1, "AT25F1024", flash::TYPE_TOLM_AT25F, 0x20000, "CTolmSerial::ExeCommand(1,62) begins\n"},
      {2, "M25P05", flash::TYPE_TOLM_STM25P, 0x10000, "CTolmSerial::ExeCommand(1,C7) begins\n"},
      {3, "M25P10", flash::TYPE_TOLM_STM25P, 0x20000, "CTolmSerial::ExeCommand(1,C7) begins\n"}};
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.part);
    SerialBoard b(BridgeBoard(c.strap, c.part));
    flashtest::DebugCapture debug(b.Ctx());
    ASSERT_TRUE(b.Open());
    EXPECT_EQ(b.Ctx().asicName, "Tandem Bridge A");
    EXPECT_EQ(b.Ctx().romType, c.type);
    EXPECT_EQ(CFlash::GetRomSize(b.Ctx()), c.size);
    EXPECT_EQ(&flash::SelectSerialBackend(b.Ctx()), flash::Backends()->marrowSerial.get());
    ProgramAndReadBack(b, c.size);
    const std::string text = debug.Text();
    EXPECT_NE(text.find(c.eraseLine), std::string::npos);
    // 128-byte pages, with bit 10 kept from the controller's value.
    EXPECT_NE(text.find("CMarrowSerial::WrSepromCntl(0, 97F0600) begins\n"), std::string::npos);
    EXPECT_NE(text.find("CMarrowSerial::RdSepromCntl1(0) 9000400 ends\n"), std::string::npos);
    EXPECT_NE(text.find("  retried = 0\n"), std::string::npos);
    EXPECT_EQ(text.find("write error"), std::string::npos);
    EXPECT_EQ(b.board->RegisterRead(flash::kBridgeIndex), flash::kBridgeParkedIndex);
    EXPECT_TRUE(CFlash::CloseAccess(b.Ctx()));
  }
}

TEST(SerialSeprom, DirectBoardsProgramThroughATextTable) {
  const PartCase cases[] = {
      {0, "AT25F512", flash::TYPE_TOLM_AT25F, 0x10000, "CTolmSerial::ExeCommand(1,62) begins\n"},
      {1, "SST25VF010", flash::TYPE_TOLM_SST, 0x20000, "CTolmSerial::ExeCommand(1,60) begins\n"},
      {2, "M25P10", flash::TYPE_TOLM_STM25P, 0x20000, "CTolmSerial::ExeCommand(1,C7) begins\n"}};
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.part);
    SerialBoard b(DirectBoard(c.strap, c.part), true);
    flashtest::DebugCapture debug(b.Ctx());
    ASSERT_TRUE(b.Open());
    EXPECT_EQ(b.Ctx().romType, c.type);
    EXPECT_EQ(&flash::SelectSerialBackend(b.Ctx()), flash::Backends()->tolmSerial.get());
    // Byte programming costs some thirty bus accesses a byte: a part of the SST chip will do.
    ProgramAndReadBack(b, c.size, c.type == flash::TYPE_TOLM_SST ? 0x1000 : 0);
    EXPECT_NE(debug.Text().find(c.eraseLine), std::string::npos);
    EXPECT_EQ(debug.Text().find("CMarrowSerial"), std::string::npos);
  }
}

TEST(SerialSeprom, SstProtectionIsLiftedByEwsrAndStatusWriteAndBytesProgramOneByOne) {
  SerialBoard b(DirectBoard(1, "SST25VF010"), true);
  ASSERT_TRUE(b.Open());
  ASSERT_EQ(b.Chip().Status() & 0x0C, 0x0C);  // as it powers up
  ASSERT_EQ(CFlash::BulkErase(b.Ctx()), 0x20000u);
  // The status write follows its enable command with nothing in between.
  const auto& t = b.ctl->Transactions();
  auto ewsr = std::find_if(t.begin(), t.end(), [](auto& x) { return x.out[0] == 0x50; });
  ASSERT_NE(ewsr, t.end());
  ASSERT_NE(ewsr + 1, t.end());
  EXPECT_EQ(ewsr[1].out, (std::vector<uint8_t>{0x01, 0x00}));
  b.ctl->ClearTransactions();
  const std::vector<uint8_t> data{1, 2, 3};
  EXPECT_EQ(CFlash::Write(b.Ctx(), 0x100, 3, data.data()), 3u);
  const auto programs = b.With(0x02);
  ASSERT_EQ(programs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(programs[i].cntl1, 0x09000400u);
    EXPECT_EQ(programs[i].out, (std::vector<uint8_t>{0x02, 0x00, 0x01, uint8_t(i), data[i]}));
  }
}

TEST(SerialSeprom, WriteChunksEndAtPageBoundariesAndAtTheLastByte) {
  SerialBoard b(DirectBoard(0, "AT25F512"), true);
  ASSERT_TRUE(b.Open());
  const auto data = Image(0x30);
  EXPECT_EQ(CFlash::Write(b.Ctx(), 0x70, data.size(), data.data()), data.size());
  const auto programs = b.With(0x02);
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0].cntl1, 0x090F0600u);
  EXPECT_EQ(programs[0].out.size(), 4u + 0x10);
  EXPECT_EQ(programs[0].out[3], 0x70);
  EXPECT_EQ(programs[1].cntl1, 0x091F0600u);
  EXPECT_EQ(programs[1].out.size(), 4u + 0x20);
  EXPECT_EQ(programs[1].out[3], 0x80);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), b.Chip().Contents().begin() + 0x70));
}

// Nothing has set the poll factor when a status write is the first command; and on a fast bus
// a thousand polls are over before the part's 5 ms status write is.
TEST(SerialSeprom, FirstStatusWriteAfterCreationWaitsForTheChip) {
  SerialBoard b(DirectBoard(0, "AT25F512"), true, 1000);
  ASSERT_TRUE(b.Open());
  const uint64_t start = b.pc.Machine().Clock().NowNs();
  EXPECT_TRUE(flash::WriteStatus(b.Ctx(), 0x04));
  EXPECT_GE(b.pc.Machine().Clock().NowNs() - start, 5000000u);
  EXPECT_EQ(b.Ctx().error, 0);
  EXPECT_EQ(flash::ReadStatus(b.Ctx()), 0x04);
  EXPECT_EQ(b.Chip().Stats().statusWrites, 1u);
}

enum class Op { kErase, kWrite };

struct KnobCase {
  const char* name;
  std::string device;
  bool direct;
  Op op;
  uint32_t retryLimit;
  int32_t error;
  const char* line;
  uint64_t count;  // what the operation reports
  int32_t retried;
};

TEST(SerialSeprom, FailureKnobsEndInTheirErrorCode) {
  const KnobCase cases[] = {
      {"write enable never sets, write", BridgeBoard(1, "AT25F1024", R"(, "faults":
          {"wel_never_sets": true})"),
       false, Op::kWrite, 1, 7, "write enable not set (status = 00h)\n", 0, 2},
      {"write enable never sets, erase", BridgeBoard(3, "M25P10", R"(, "faults":
          {"wel_never_sets": true})"),
       false, Op::kErase, 1, 7, "write enable not set (status = 00h)\n", 0, 1},
      {"busy for ever, erase", BridgeBoard(1, "AT25F1024", R"(, "faults": {"never_ready": true})"),
       false, Op::kErase, 0, 3, "timeout polling ROM idle after bulk erase\n", 0, 0},
      {"busy for ever, write", BridgeBoard(2, "M25P05", R"(, "faults": {"never_ready": true})"),
       false, Op::kWrite, 0, 12, "ROM not idle after write\n", 0, 1},
      {"a bit that will not program", BridgeBoard(1, "AT25F1024", R"(, "faults":
          {"stuck_bits": [{"address": "0x123", "mask": 1, "value": 1}]})"),
       false, Op::kWrite, 1, 13, "write error at 0x123, wr[00000000], rd[00000001]\n", 0x123, 2},
      {"protection that cannot be cleared",
       DirectBoard(1, "SST25VF010", R"(, "faults": {"status_writes_ignored": true})"), true,
       Op::kErase, 1, 16, "cannot disable block protection\n", 0, 1},
      {"controller never idle", BridgeBoard(1, "AT25F1024", "", R"("busy_stuck": true, )"), false,
       Op::kWrite, 1, 5, "timeout polling ASIC idle after write enable\n", 0, 2},
      {"controller never idle, status write",
       DirectBoard(1, "SST25VF010", "", R"("busy_stuck": true, )"), true, Op::kErase, 0, 15,
       "timeout polling ASIC idle after EWSR\n", 0, 0},
      // The data arrives; the closing write disable is refused, and its tries are counted.
      {"write enable never clears",
       BridgeBoard(1, "AT25F1024", R"(, "faults": {"wel_stuck": true})"), false, Op::kWrite, 1, 10,
       "write enable not reset\n", 0x200, 2},
  };
  for (const KnobCase& c : cases) {
    SCOPED_TRACE(c.name);
    SerialBoard b(c.device, c.direct, 50000);
    flashtest::DebugCapture debug(b.Ctx());
    ASSERT_TRUE(b.Open());
    b.Ctx().retryLimit = int32_t(c.retryLimit);
    auto image = Image(0x200);
    image[0x123] = 0x00;
    const uint64_t got = c.op == Op::kErase ? CFlash::BulkErase(b.Ctx())
                                            : CFlash::Write(b.Ctx(), 0, 0x200, image.data());
    EXPECT_EQ(got, c.count);
    EXPECT_EQ(b.Ctx().lastOk, c.count == 0x200 ? 1 : 0);
    EXPECT_EQ(b.Ctx().error, c.error);
    EXPECT_EQ(b.Ctx().retried, c.retried);
    EXPECT_NE(debug.Text().find(c.line), std::string::npos) << debug.Text().substr(0, 2000);
    if (c.error == 13) {
      EXPECT_EQ(b.Ctx().errorAddress, 0x123u);
    }
  }
}

TEST(SerialSeprom, ProtectedStParts) {
  {
    // Level 2 covers more than the erase can go around: refused, and said so.
    SerialBoard b(BridgeBoard(3, "M25P10", R"(, "status": "0x08")"));
    flashtest::DebugCapture debug(b.Ctx());
    ASSERT_TRUE(b.Open());
    EXPECT_EQ(CFlash::BulkErase(b.Ctx()), 0u);
    EXPECT_EQ(b.Ctx().error, 16);
    EXPECT_NE(debug.Text().find("cannot disable block protection\n"), std::string::npos);
  }
  {
    // Level 1: the top 32 KiB read as erased; a range past the ROM reads nothing.
    SerialBoard b(DirectBoard(2, "M25P10", R"(, "status": "0x04")"), true);
    ASSERT_TRUE(b.Open());
    std::fill(b.Chip().Contents().begin(), b.Chip().Contents().end(), uint8_t(0x5A));
    std::vector<uint8_t> back(0x100, 0);
    EXPECT_EQ(CFlash::Read(b.Ctx(), 0x17F80, 0x100, back.data()), 0x100u);
    EXPECT_EQ(back[0x7F], 0x5A);
    EXPECT_EQ(back[0x80], 0xFF);
    EXPECT_EQ(CFlash::Read(b.Ctx(), 0x1FF80, 0x100, back.data()), 0u);
  }
}

TEST(SerialSeprom, BridgeReleasesWriteProtectOnlyForTheWrite) {
  // Status register write protect with WP# low: only the write switch makes it writable.
  SerialBoard b(BridgeBoard(3, "M25P10", R"(, "status": "0x8C")"));
  ASSERT_TRUE(b.Open());
  EXPECT_EQ(b.ctl->Read32(sim::SepromController::kWriteProtect) & 0x80, 0u);
  EXPECT_TRUE(flash::WriteStatus(b.Ctx(), 0x00));
  EXPECT_EQ(b.Chip().Status(), 0x00);
  EXPECT_TRUE(CFlash::CloseAccess(b.Ctx()));
  EXPECT_EQ(b.ctl->Read32(sim::SepromController::kWriteProtect) & 0x80, 0u);
}

}  // namespace
