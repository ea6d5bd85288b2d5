#include "flash/hardware_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "flash/buffer_view.h"
#include "flash/flash_context.h"
#include "sim/access_log.h"
#include "support/flash_fixture.h"
#include "support/sim_pc.h"

namespace {

using namespace flash;

// A register window that records which dwords were read and written.
class RecordingView final : public platform::MemoryView {
 public:
  struct Op {
    char kind;
    uint64_t offset;
    bool operator==(const Op&) const = default;
  };
  uint64_t Size() const override { return 0x80000; }
  uint8_t Read8(uint64_t o) override { return uint8_t(Read32(o)); }
  uint16_t Read16(uint64_t o) override { return uint16_t(Read32(o)); }
  uint32_t Read32(uint64_t o) override {
    ops.push_back({'r', o});
    return 0x12345678;
  }
  void Write8(uint64_t o, uint8_t v) override { Write32(o, v); }
  void Write16(uint64_t o, uint16_t v) override { Write32(o, v); }
  void Write32(uint64_t o, uint32_t) override { ops.push_back({'w', o}); }
  void ReadBlock(uint64_t o, uint8_t* d, size_t n) override {
    for (size_t i = 0; i < n; ++i) d[i] = Read8(o + i);
  }
  void WriteBlock(uint64_t o, const uint8_t* s, size_t n) override {
    for (size_t i = 0; i < n; ++i) Write8(o + i, s[i]);
  }
  std::vector<Op> ops;
};

TEST(HardwareOps, RegisterWritesArePostedByDeviceFamily) {
  auto ctx = flashtest::MakeContext();
  auto view = std::make_shared<RecordingView>();
  ctx->registerBase = 0x1000;
  ctx->registerWindow = view;
  struct Case {
    uint16_t deviceId;
    uint64_t posting;
  };
  for (Case c : {Case{0x6810, 0x8B0}, Case{0x6840, 0x848}, Case{0x6600, 0x8B0}, Case{0x663F, 0x8B0},
                 Case{0x6640, 0x848}, Case{0x6790, 0x8B0}}) {
    ctx->deviceId = c.deviceId;
    view->ops.clear();
    EXPECT_EQ(ctx->WriteRegister(0x1C1, 5), 0x12345678u);
    EXPECT_EQ(view->ops, (std::vector<RecordingView::Op>{{'w', 0x1C0}, {'r', c.posting}}))
        << std::hex << c.deviceId;
  }
}

// Nothing reaches the machine: no view or memory access, and not even the settling port read
// that follows every access that is made.
TEST(HardwareOps, NoApertureMeansNoAccess) {
  flashtest::SimPc pc(R"([{"kind": "gpu", "device_id": "0x6810"}])");
  CFlash* ctx = &pc.Ctx();
  pc.Log().Clear();
  const uint64_t ports = pc.Machine().PortReads(0x3B4);
  EXPECT_EQ(ctx->ReadRegister(0x848), 0xFFFFFFFFu);
  for (uint64_t romBase : {uint64_t(0), kNoRomAperture}) {
    ctx->romBase = romBase;
    uint8_t dest[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ctx->ReadRomBlock(0, sizeof dest, dest), 0u);
    EXPECT_EQ(dest[0], 1);
    EXPECT_EQ(dest[7], 8);
    EXPECT_EQ(ctx->ReadRomByte(0x10), 0xFF);
    EXPECT_EQ(ctx->WriteRomBlock(0, sizeof dest, dest), 0u);
    ctx->WriteRomByte(0, 0);
  }
  ctx->romBase = 0;
  EXPECT_EQ(pc.Machine().PortReads(0x3B4), ports);
  EXPECT_EQ(pc.Log().Size(), 0u);
}

// The ROM window is mapped at 0x60000 bytes; a ROM can be larger. What lies past the window is
// not read as 0xFF bytes of the ROM: a transfer that reaches past it is refused.
TEST(HardwareOps, RomTransfersStayInsideTheMappedWindow) {
  flashtest::SimPc pc(R"([{"kind": "gpu", "device_id": "0x6650", "rom": {"size": "0x80000"}}])");
  CFlash& ctx = pc.Ctx();
  ASSERT_TRUE(pc.Select());
  ASSERT_EQ(ctx.RomWindowBytes(), 0x60000u);
  std::vector<uint8_t> dest(0x200, 1);
  EXPECT_EQ(ctx.ReadRomBlock(0x5FE00, 0x200, dest.data()), 0x200u);
  EXPECT_EQ(ctx.ReadRomBlock(0x5FF00, 0x200, dest.data()), 0u);
  EXPECT_EQ(ctx.ReadRomBlock(0x60000, 1, dest.data()), 0u);
  EXPECT_EQ(ctx.WriteRomBlock(0x5FF00, 0x200, dest.data()), 0u);
  // The byte paths that sum or compare ROM bytes refuse such a range as well.
  ctx.romType = TYPE_TOLM_STM25P;
  ctx.romSize = 0x80000;
  ctx.lastOk = 1;
  EXPECT_EQ(RomChecksum(ctx, 0x50000, 0x20000, nullptr), 0u);
  EXPECT_EQ(ctx.lastOk, 0);
}

// Each configuration access, each register access and each ROM block transfer is followed by
// one read of port 0x3B4; single ROM bytes are not.
TEST(HardwareOps, SettlingReadsFollowTheListedAccesses) {
  flashtest::SimPc pc(
      R"([{"kind": "gpu", "device_id": "0x6650", "rom": {"size": "0x20000", "bytes": [85, 170]}}])");
  ASSERT_TRUE(pc.Select());
  CFlash& ctx = pc.Ctx();
  ASSERT_TRUE(ctx.romBase != 0 && ctx.romBase != kNoRomAperture);
  uint8_t block[8] = {};
  struct Case {
    const char* name;
    std::function<void()> access;
    uint64_t settles;
  };
  const Case cases[] = {
      {"config byte", [&] { ctx.ReadConfigByte(8); }, 1},
      {"config word", [&] { ctx.ReadConfigWord(2); }, 1},
      {"config dword", [&] { ctx.ReadConfigDword(0); }, 1},
      {"config block", [&] { ctx.ReadConfigBlock(0, 8, block); }, 8},
      {"config byte write", [&] { ctx.WriteConfigByte(0x3C, 0); }, 1},
      {"config word write", [&] { ctx.WriteConfigWord(0x3C, 0); }, 1},
      {"config dword write", [&] { ctx.WriteConfigDword(0x3C, 0); }, 1},
      {"register read", [&] { ctx.ReadRegister(0x100); }, 1},
      {"register write and its posting read", [&] { ctx.WriteRegister(0x100, 1); }, 2},
      {"ROM block read", [&] { ctx.ReadRomBlock(0, 8, block); }, 1},
      {"ROM block write", [&] { ctx.WriteRomBlock(0, 8, block); }, 1},
      {"ROM byte read", [&] { ctx.ReadRomByte(0); }, 0},
      {"ROM byte write", [&] { ctx.WriteRomByte(0, 0xFF); }, 0},
  };
  for (int hooks : {1, 0}) {
    ctx.hardwareHooks = uint8_t(hooks);  // 0: through the driver instead of the windows
    for (const Case& c : cases) {
      uint64_t before = pc.Machine().PortReads(0x3B4);
      c.access();
      EXPECT_EQ(pc.Machine().PortReads(0x3B4) - before, c.settles) << c.name << " hooks " << hooks;
    }
  }
}

TEST(HardwareOps, WithoutTheWindowsAccessesBecomeDriverRequests) {
  flashtest::SimPc pc(
      R"([{"kind": "gpu", "device_id": "0x6650", "rom": {"size": "0x20000", "bytes": [85, 170]}}])");
  ASSERT_TRUE(pc.Select());
  CFlash& ctx = pc.Ctx();
  ctx.hardwareHooks = 0;
  pc.Log().Clear();
  EXPECT_EQ(ctx.ReadRomByte(1), 170);
  uint8_t block[2] = {};
  EXPECT_EQ(ctx.ReadRomBlock(0, 2, block), 2u);
  EXPECT_EQ(block[0], 85);
  ctx.ReadRegister(0x10);
  std::vector<std::pair<uint64_t, uint32_t>> reads;
  for (const sim::Access& a : pc.Log().OfKind(sim::AccessKind::kMemoryRead))
    reads.push_back({a.address, a.width});
  EXPECT_EQ(reads,
            (std::vector<std::pair<uint64_t, uint32_t>>{
                {ctx.romPhysical + 1, 1}, {ctx.romPhysical, 2}, {ctx.registerPhysical + 0x10, 4}}));
  EXPECT_TRUE(pc.Log().OfKind(sim::AccessKind::kViewRead).empty());
}

TEST(ImageOps, ShadowAndImageBufferStandInForTheDevice) {
  auto ctx = flashtest::MakeContext();
  InstallImageOps(*ctx);

  // Without windows: all ones, nothing copied.
  EXPECT_EQ(ctx->ReadRegister(0), 0xFFFFFFFFu);
  EXPECT_EQ(ctx->ReadRomByte(0), 0xFF);
  uint8_t dest[4] = {9, 9, 9, 9};
  EXPECT_EQ(ctx->ReadRomBlock(0, 4, dest), 0u);
  EXPECT_EQ(dest[0], 9);
  EXPECT_EQ(ctx->WriteRomBlock(0, 4, dest), 0u);

  std::vector<uint8_t> shadow(0x100, 0), image(0x40, 0xAB);
  ctx->registerWindow = std::make_shared<BufferView>(shadow);
  ctx->romWindow = std::make_shared<BufferView>(image);
  EXPECT_EQ(ctx->WriteRegister(0x12, 0xCAFEF00D), 0u);  // no posting read in an image
  EXPECT_EQ(ctx->ReadRegister(0x10), 0xCAFEF00Du);
  EXPECT_EQ(shadow[0x10], 0x0D);
  EXPECT_EQ(ctx->ReadRegister(0x200), 0xFFFFFFFFu);  // past the shadow
  ctx->WriteRegister(0x200, 1);                      // dropped, no fault

  const uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(ctx->WriteRomBlock(0x3E, 3, data), 3u);  // the last byte falls outside
  EXPECT_EQ(image[0x3E], 1);
  EXPECT_EQ(image[0x3F], 2);
  uint8_t back[3] = {};
  EXPECT_EQ(ctx->ReadRomBlock(0x3E, 3, back), 3u);
  EXPECT_EQ(back[2], 0xFF);
  ctx->WriteRomByte(0, 0x55);
  EXPECT_EQ(ctx->ReadRomByte(0), 0x55);
  EXPECT_EQ(ctx->ReadConfigDword(0), 0xFFFFFFFFu);
}

}  // namespace
