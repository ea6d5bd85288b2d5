#include "flash/hardware_ops.h"

#include <gtest/gtest.h>

#include <vector>

#include "flash/buffer_view.h"
#include "flash/flash_context.h"
#include "support/flash_fixture.h"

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

TEST(HardwareOps, NoApertureMeansNoAccess) {
  auto ctx = flashtest::MakeContext();
  EXPECT_EQ(ctx->ReadRegister(0x848), 0xFFFFFFFFu);
  for (uint64_t romBase : {uint64_t(0), kNoRomAperture}) {
    ctx->romBase = romBase;
    uint8_t dest[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ctx->ReadRomBlock(0, sizeof dest, dest), 0u);
    EXPECT_EQ(dest[0], 1);
    EXPECT_EQ(dest[7], 8);
    EXPECT_EQ(ctx->ReadRomByte(0x10), 0xFF);
    EXPECT_EQ(ctx->WriteRomBlock(0, sizeof dest, dest), 0u);
  }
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
