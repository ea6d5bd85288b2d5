#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/services.h"
#include "platform/win32.h"

namespace {

// The driver hands back an address in our own address space; a local buffer stands in for
// the mapped range.
class Win32MemoryView : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < sizeof(backing_); ++i) backing_[i] = uint8_t(i);
    view_ = mapper_.View(uint64_t(reinterpret_cast<uintptr_t>(backing_)), kSize);
    ASSERT_NE(view_, nullptr);
  }

  static constexpr uint64_t kSize = 16;
  // Four bytes past the view guard against accesses that straddle its end.
  alignas(8) uint8_t backing_[kSize + 4];
  platform::ApertureMapper& mapper_ = *platform::win32::SystemServices().apertures;
  std::shared_ptr<platform::MemoryView> view_;
};

TEST_F(Win32MemoryView, NoViewForAddressZero) {
  EXPECT_EQ(mapper_.View(0, 16), nullptr);
}

TEST_F(Win32MemoryView, AccessesOfEachWidthReachTheMemory) {
  EXPECT_EQ(view_->Size(), kSize);
  EXPECT_EQ(view_->Read8(3), 0x03);
  EXPECT_EQ(view_->Read16(4), 0x0504);
  EXPECT_EQ(view_->Read32(12), 0x0F0E0D0Cu);
  view_->Write8(0, 0xA5);
  view_->Write16(2, 0xBEEF);
  view_->Write32(8, 0x11223344);
  const uint8_t expect[12] = {0xA5, 0x01, 0xEF, 0xBE, 0x04, 0x05,
                              0x06, 0x07, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(std::memcmp(backing_, expect, sizeof(expect)), 0);
}

TEST_F(Win32MemoryView, AccessesOutsideReadAllOnesAndWritesAreDropped) {
  EXPECT_EQ(view_->Read8(16), 0xFF);
  EXPECT_EQ(view_->Read16(15), 0xFFFF);                     // straddles the end
  EXPECT_EQ(view_->Read32(13), 0xFFFFFFFFu);                // straddles the end
  EXPECT_EQ(view_->Read32(~uint64_t(0) - 1), 0xFFFFFFFFu);  // offset + width wraps
  view_->Write32(14, 0);
  view_->Write16(16, 0);
  view_->Write8(~uint64_t(0), 0);
  for (size_t i = 12; i < sizeof(backing_); ++i) EXPECT_EQ(backing_[i], uint8_t(i)) << i;
}

TEST_F(Win32MemoryView, BlockCopiesStopAtTheEndOfTheView) {
  uint8_t out[6];
  view_->ReadBlock(13, out, sizeof(out));
  const uint8_t expect[6] = {13, 14, 15, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(out, expect, sizeof(out)), 0);

  const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
  view_->WriteBlock(14, in, sizeof(in));
  EXPECT_EQ(backing_[14], 1);
  EXPECT_EQ(backing_[15], 2);
  for (size_t i = kSize; i < sizeof(backing_); ++i) EXPECT_EQ(backing_[i], uint8_t(i)) << i;
}

}  // namespace
