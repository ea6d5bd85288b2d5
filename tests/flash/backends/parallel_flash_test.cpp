// The parallel JEDEC back-end through the flash context, on a board whose ROM window reaches a
// simulated parallel flash: detection with and without the board's line swizzle, erase,
// byte-mode and page-mode writes, read-back, and each of the chip's failure knobs.
//
// No ASIC record of the built-in table names a type table with a parallel entry, so these
// boards are reached through a text type table (kTable).
#include "flash/backends/parallel_flash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flash/backends/backends.h"
#include "flash/flash_context.h"
#include "sim/board/gpu_board.h"
#include "support/flash_fixture.h"
#include "support/sim_pc.h"

namespace {

using flash::CFlash;

constexpr const char* kTable = R"(format 100
type_table 1
type_table_entry 0 0 Parallel type_parallel 0 1 1
asic "Parallel board" CLASS_5 1 0 0 0 0
det_pcicmp 2 ffff 5a5a 5a5a det_pass
parallel b4bf SST39SF512 10000 0
parallel b5bf SST39SF010 20000 0
parallel 5d1f AT29C512 10000 80
end
)";

std::vector<uint8_t> Image(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + (i >> 10) + 1);
  v[0] = 0x55;
  v[1] = 0xAA;
  return v;
}

// `chip` is the machine-file "chip" object; `wiring` the board's line order.
class ParallelBoard {
 public:
  explicit ParallelBoard(const std::string& chip, const char* wiring = "straight")
      : pc_(R"([{"kind": "gpu", "device_id": "0x5A5A", "parallel": {"chip": )" + chip +
                R"(, "wiring": ")" + wiring + R"("}}])",
            kTable) {
    board_ = pc_.Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
    // Busy-waits read the counter about a hundred times per millisecond.
    sim::ClockCosts costs = pc_.Machine().Clock().Costs();
    costs.counterReadNs = 20000;
    pc_.Machine().Clock().SetCosts(costs);
    pc_.Log().SetEnabled(false);
  }

  flashtest::SimPc& Pc() { return pc_; }
  CFlash& Ctx() { return pc_.Ctx(); }
  sim::ParallelFlashChip& Chip() { return *board_->ParallelChip(); }
  bool Open() { return pc_.Select() && CFlash::OpenAccess(Ctx()) && CFlash::DetectType(Ctx()); }

 private:
  flashtest::SimPc pc_;
  sim::GpuBoard* board_ = nullptr;
};

constexpr const char* kSst512 = R"({"id": ["0xBF", "0xB4"], "size": "0x10000"})";
constexpr const char* kAt29c512 = R"({"id": ["0x1F", "0x5D"], "size": "0x10000",
                                      "page_size": 128})";

// Erase, write the whole ROM, read it back, with the context's debug lines.
// A part with a chip erase starts from a programmed array; a page-write part, which has no
// erase of its own here, starts blank.
void ProgramAndReadBack(ParallelBoard& b, const char* name, uint16_t id, uint8_t chipIndex) {
  CFlash& ctx = b.Ctx();
  ASSERT_TRUE(b.Open());
  EXPECT_EQ(ctx.parallelName, name);
  EXPECT_EQ(ctx.parallelId, id);
  EXPECT_EQ(ctx.parallelChip, chipIndex);
  const uint64_t size = b.Chip().Part().size;
  ASSERT_EQ(ctx.romSize, size);
  if (b.Chip().Part().pageSize == 0)
    std::fill(b.Chip().Contents().begin(), b.Chip().Contents().end(), uint8_t(0x00));
  flashtest::DebugCapture debug(ctx);

  EXPECT_EQ(CFlash::BulkErase(ctx), size);
  EXPECT_EQ(ctx.lastOk, 1);
  const auto image = Image(size);
  EXPECT_EQ(CFlash::Write(ctx, 0, size, image.data()), size);
  EXPECT_EQ(ctx.lastOk, 1);
  EXPECT_EQ(ctx.error, 0);
  std::vector<uint8_t> back(size);
  EXPECT_EQ(CFlash::Read(ctx, 0, size, back.data()), size);
  EXPECT_EQ(back, image);
  const std::string text = debug.Text();
  EXPECT_NE(text.find("  10000/10000 bytes erased\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  10000/10000 bytes written\n"), std::string::npos) << text;
  EXPECT_TRUE(CFlash::CloseAccess(ctx));
}

TEST(ParallelFlash, ByteProgramPartOnStraightLines) {
  ParallelBoard b(kSst512);
  ProgramAndReadBack(b, "SST39SF512", 0xB4BF, 0);
  EXPECT_EQ(b.Chip().Stats().chipErases, 1u);
  EXPECT_EQ(b.Chip().Contents(), Image(0x10000));
}

// The chip answers its ID on its own data lines; through the swizzled board they arrive
// permuted and must be decoded with the inverse of the map that encodes commands (the forward
// map is no permutation's inverse here, so it would find no part).
TEST(ParallelFlash, SwizzledBoardIsRecognisedOnTheSecondProbe) {
  ParallelBoard b(kSst512, "swizzled");
  ProgramAndReadBack(b, "SST39SF512", 0xB4BF, 1);
  // The chip holds the image in its own line order, and reads it back through the board's.
  EXPECT_NE(b.Chip().Contents(), Image(0x10000));
}

TEST(ParallelFlash, IdBytesComeFromChipAddressesZeroAndOne) {
  for (bool swizzled : {false, true}) {
    SCOPED_TRACE(swizzled);
    ParallelBoard b(kSst512, swizzled ? "swizzled" : "straight");
    ASSERT_TRUE(b.Pc().Select());
    ASSERT_TRUE(CFlash::OpenAccess(b.Ctx()));
    flash::CParallelFlash& p = *flash::Backends()->parallel;
    p.swizzled = swizzled;
    b.Pc().Log().Clear();
    b.Pc().Log().SetEnabled(true);
    EXPECT_EQ(p.ReadId(), 0xB4BF);
    std::vector<uint64_t> reads;
    for (const sim::Access& a : b.Pc().Log().OfKind(sim::AccessKind::kViewRead))
      if (a.address >= b.Ctx().romPhysical && a.address < b.Ctx().romPhysical + 0x10000)
        reads.push_back(a.address - b.Ctx().romPhysical);
    EXPECT_EQ(reads, (std::vector<uint64_t>{0, swizzled ? 0x400u : 1u}));
    EXPECT_FALSE(b.Chip().InIdMode());
  }
}

TEST(ParallelFlash, PageWritePartIsBlankCheckedNotChipErased) {
  ParallelBoard b(kAt29c512);
  ProgramAndReadBack(b, "AT29C512", 0x5D1F, 0);
  EXPECT_EQ(b.Chip().Stats().chipErases, 0u);
  EXPECT_EQ(b.Chip().Stats().pageWrites, 0x10000u / 128);

  // Not blank: the erase reports the blank prefix only.
  ASSERT_TRUE(b.Open());
  EXPECT_EQ(CFlash::BulkErase(b.Ctx()), 0u);
  EXPECT_EQ(b.Ctx().lastOk, 0);
  EXPECT_EQ(b.Ctx().error, 4);
}

TEST(ParallelFlash, PageModeWritesWholeAlignedPagesFromTheBuffer) {
  ParallelBoard b(kAt29c512);
  ASSERT_TRUE(b.Open());
  CFlash& ctx = b.Ctx();
  flashtest::DebugCapture debug(ctx);
  const auto data = Image(0x100);
  // Unaligned start or length: nothing is written.
  EXPECT_EQ(CFlash::Write(ctx, 0x40, 0x80, data.data()), 0u);
  EXPECT_EQ(CFlash::Write(ctx, 0x80, 0x40, data.data()), 0u);
  EXPECT_EQ(b.Chip().Stats().pageWrites, 0u);
  EXPECT_NE(debug.Text().find("address not aligned to sector boundary\n"), std::string::npos);
  // A write that does not start at 0 takes its bytes from the start of the buffer, and reads
  // nothing past it (the buffer is exactly the range).
  std::vector<uint8_t> exact(data.begin(), data.end());
  EXPECT_EQ(CFlash::Write(ctx, 0x180, exact.size(), exact.data()), exact.size());
  EXPECT_TRUE(std::equal(exact.begin(), exact.end(), b.Chip().Contents().begin() + 0x180));
  EXPECT_EQ(b.Chip().Contents()[0x17F], 0xFF);
  EXPECT_EQ(b.Chip().Stats().pageWrites, 2u);
}

TEST(ParallelFlash, BytesThatAlreadyHoldTheirValueAreNotProgrammed) {
  ParallelBoard b(kSst512);
  ASSERT_TRUE(b.Open());
  CFlash& ctx = b.Ctx();
  auto data = Image(0x200);
  std::copy(data.begin(), data.begin() + 0x100, b.Chip().Contents().begin() + 0x1000);
  EXPECT_EQ(CFlash::Write(ctx, 0x1000, data.size(), data.data()), data.size());
  EXPECT_EQ(b.Chip().Stats().bytePrograms,
            uint64_t(std::count_if(data.begin() + 0x100, data.end(),
                                   [](uint8_t v) { return v != 0xFF; })));
  EXPECT_EQ(ctx.retried, 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), b.Chip().Contents().begin() + 0x1000));
}

// Each knob ends in the back-end's error code and a short count.
TEST(ParallelFlash, FailureKnobsGiveShortCounts) {
  {
    SCOPED_TRACE("erase never ends");
    ParallelBoard b(R"({"id": ["0xBF", "0xB4"], "size": "0x10000",
                        "faults": {"erase_never_ends": true}})");
    ASSERT_TRUE(b.Open());
    std::fill(b.Chip().Contents().begin(), b.Chip().Contents().end(), uint8_t(0));
    flashtest::DebugCapture debug(b.Ctx());
    const uint64_t start = b.Pc().Machine().Clock().NowNs();
    EXPECT_EQ(CFlash::BulkErase(b.Ctx()), 0u);
    EXPECT_EQ(b.Ctx().lastOk, 0);
    EXPECT_NE(debug.Text().find("bulk erase not completed.\n"), std::string::npos);
    // The retry takes its reference ID from the chip still busy: two status reads, which the
    // next two repeat, so it goes on to the blank check, which status bytes fail.
    EXPECT_EQ(b.Ctx().error, 4);
    EXPECT_EQ(b.Ctx().retried, 1);
    EXPECT_GT(b.Pc().Machine().Clock().NowNs() - start, 8000000000ull) << "waited in virtual time";
    // A read of the still busy chip gets its toggling status, not the array: it waits on the
    // context clock and then reports nothing read.
    std::vector<uint8_t> back(0x100, 0x11);
    const uint64_t before = b.Pc().Machine().Clock().NowNs();
    EXPECT_EQ(CFlash::Read(b.Ctx(), 0, back.size(), back.data()), 0u);
    EXPECT_EQ(b.Ctx().lastOk, 0);
    EXPECT_EQ(b.Ctx().error, 1);
    EXPECT_GT(b.Pc().Machine().Clock().NowNs() - before, 6000000000ull);
    EXPECT_NE(debug.Text().find("rom busy, nothing read\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("stuck bit");
    ParallelBoard b(R"({"id": ["0xBF", "0xB4"], "size": "0x10000",
                        "faults": {"stuck_bits": [{"address": "0x1234", "mask": 1}]}})");
    ASSERT_TRUE(b.Open());
    flashtest::DebugCapture debug(b.Ctx());
    EXPECT_EQ(CFlash::BulkErase(b.Ctx()), 0x1234u);
    EXPECT_EQ(b.Ctx().lastOk, 0);
    EXPECT_EQ(b.Ctx().error, 4);
    auto image = Image(0x10000);
    image[0x1234] |= 1;
    EXPECT_EQ(CFlash::Write(b.Ctx(), 0, image.size(), image.data()), 0x1234u);
    EXPECT_EQ(b.Ctx().lastOk, 0);
    EXPECT_EQ(b.Ctx().error, 13);
    EXPECT_EQ(b.Ctx().retried, 2);
    EXPECT_NE(debug.Text().find("write failed at 0x01234\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("wrong ID");
    ParallelBoard b(R"({"id": ["0xBF", "0xB4"], "size": "0x10000",
                        "faults": {"wrong_id": ["0x12", "0x34"]}})");
    ASSERT_TRUE(b.Open());
    EXPECT_EQ(b.Ctx().romSize, 0u);
    EXPECT_EQ(b.Ctx().parallelName, "");
    EXPECT_EQ(CFlash::BulkErase(b.Ctx()), 0u);
    EXPECT_EQ(b.Ctx().lastOk, 0) << "nothing erased is no success";
    EXPECT_EQ(b.Chip().Stats().chipErases, 0u) << "no erase sent to a part nobody knows";
    const auto image = Image(0x100);
    EXPECT_EQ(CFlash::Write(b.Ctx(), 0, image.size(), image.data()), 0u);
    EXPECT_EQ(b.Chip().Stats().bytePrograms, 0u);
  }
}

// Without a ROM aperture nothing reaches a chip, so nothing may count as written or erased.
TEST(ParallelFlash, NoRomApertureCountsNothing) {
  auto ctx = flashtest::MakeContext(kTable);
  flash::CJedecParallelFlash p(ctx.get());
  p.romSize = 0x10000;
  EXPECT_EQ(p.ReadId(), 0xFFFF);
  EXPECT_EQ(p.BulkErase(), 0u);
  EXPECT_EQ(ctx->error, 17);
  const std::vector<uint8_t> ones(0x100, 0xFF);
  ctx->error = 0;
  EXPECT_EQ(p.Write(ones.data(), 0, ones.size()), 0u);
  EXPECT_EQ(ctx->error, 17);
  CFlash::Deinit(*ctx);
}

}  // namespace
