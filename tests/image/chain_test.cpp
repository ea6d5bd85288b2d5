#include "image/chain.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "image/varint.h"
#include "support/image_builder.h"

using imagetest::Bytes;

namespace {

Bytes Legacy(std::uint8_t blocks) {
  imagetest::LegacyImage layout;
  layout.blocks = blocks;
  return imagetest::BuildLegacyImage(layout);
}

Bytes Efi(std::uint16_t blocks) {
  imagetest::EfiImage layout;
  layout.blocks = blocks;
  return imagetest::BuildEfiImage(layout);
}

TEST(ImageChain, ListsLegacyThenEfiImageAndStopsAfterTwo) {
  const Bytes rom = imagetest::Concat({Legacy(0x40), Efi(0x30), Legacy(0x10)});
  ImageChain chain;
  chain.SetRomSize(0x80000);
  BuildImageChain(chain, rom.data(), rom.size());
  ASSERT_EQ(chain.Count(), 2);
  EXPECT_EQ(chain.Entry(0)->kind, 1u);
  EXPECT_EQ(chain.Entry(0)->size, 32768u);
  EXPECT_EQ(chain.Entry(1)->kind, 2u);
  EXPECT_EQ(chain.Entry(1)->size, 24576u);
  EXPECT_EQ(chain.Entry(2), nullptr);
  EXPECT_EQ(chain.RomSize(), 0x80000u);  // the walk leaves the owner's ROM size alone

  chain.Clear();
  EXPECT_EQ(chain.Count(), 0);
  EXPECT_EQ(chain.RomSize(), 0u);
  EXPECT_EQ(chain.Entry(0), nullptr);
}

TEST(ImageChain, StopsAtMissingSignatureZeroSizeAndBufferEnd) {
  ImageChain chain;

  Bytes swapped = Legacy(4);
  swapped[0] = 0xAA;
  swapped[1] = 0x55;
  BuildImageChain(chain, swapped.data(), swapped.size());
  EXPECT_EQ(chain.Count(), 0);
  EXPECT_EQ(RomImageLength(swapped.data(), swapped.size()), 0u);

  // A zero-size image ends the walk instead of being found again at the same offset.
  Bytes zero = Legacy(4);
  zero[2] = 0;
  BuildImageChain(chain, zero.data(), zero.size());
  ASSERT_EQ(chain.Count(), 1);
  EXPECT_EQ(chain.Entry(0)->size, 0u);

  // A first image that declares more than the buffer holds: one entry, no read past the end.
  Bytes shortRom = Legacy(4);
  shortRom[2] = 0x40;
  BuildImageChain(chain, shortRom.data(), shortRom.size());
  ASSERT_EQ(chain.Count(), 1);
  EXPECT_EQ(chain.Entry(0)->size, 0x8000u);

  // Buffers too short for the fields: one byte, and a signature with nothing after it.
  const std::uint8_t tiny[] = {0x55, 0xAA};
  BuildImageChain(chain, tiny, 1);
  EXPECT_EQ(chain.Count(), 0);
  BuildImageChain(chain, tiny, 2);
  ASSERT_EQ(chain.Count(), 1);
  EXPECT_EQ(chain.Entry(0)->size, 0u);
  BuildImageChain(chain, tiny, 0);
  EXPECT_EQ(chain.Count(), 0);
}

TEST(ImageChain, SignatureTestAndImageLength) {
  struct Case {
    Bytes bytes;
    bool optionRom;
    std::uint64_t length;
  };
  const Case cases[] = {
      {{0x55, 0xAA, 0x40}, true, 0x8000},
      {{0x55, 0xAA, 0x00}, false, 0},  // size byte 0: not an option ROM, length 0
      {{0xAA, 0x55, 0x40}, false, 0},
      {{0x55, 0xAA}, false, 0},
      {{0x55, 0xAA, 0x00, 0x01, 0xF1, 0x0E}, false, 0x20000},  // EFI: 16-bit block count 0x100
      {{0x55, 0xAA, 0x30, 0x00, 0xF1, 0x0E}, true, 0x6000},
      {{0x55, 0xAA, 0x30, 0x00, 0xF1}, true, 0x6000},  // EFI signature cut off: legacy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(IsOptionRom(c.bytes.data(), c.bytes.size()), c.optionRom);
    EXPECT_EQ(RomImageLength(c.bytes.data(), c.bytes.size()), c.length);
  }
}

TEST(ImageChecksums, RotateXorAndSkippingSum) {
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(ImageChecksum32(abc, 3), 0x00000123u);
  const std::uint8_t top[] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ImageChecksum32(top, 25), 0x80000000u);
  EXPECT_EQ(ImageChecksum32(top, 26), 0x00000001u);  // the top bit comes round to bit 0

  const std::uint8_t ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    bool skip;
    std::vector<std::uint32_t> offsets;
    std::uint32_t sum;
  };
  const Case cases[] = {
      {true, {2, 4}, 43},       {false, {2, 4}, 55},       // flag clear: the list is ignored
      {true, {}, 55},           {true, {0, 1, 5, 6}, 39},  // two ranges
      {true, {8, 100}, 36},                                // a range past the end stops at the end
      {true, {5, 6, 2, 3}, 42},                            // a range already passed blocks the rest
      {true, {3}, 55},     // a first offset without its last is no range
      {true, {4, 1}, 50},  // a range that ends before it starts skips one byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.offsets));
    EXPECT_EQ(ByteSumSkipping(ten, 10, c.skip, c.offsets.data(), c.offsets.size()), c.sum);
  }
}

// Both text layouts, as a 128 KiB ROM holds them: legacy image, EFI image, and data written
// into the 256-byte block at 0x1FF00 after programming, which the flash context leaves out.
TEST(ImageChecksums, RomsOfBothLayouts) {
  for (const bool kelp : {true, false}) {
    SCOPED_TRACE(kelp ? "KELP" : "older");
    imagetest::LegacyImage layout;
    layout.blocks = 0x40;
    if (kelp) {
      imagetest::AddKelpTexts(layout, {});
    } else {
      imagetest::AddOldTexts(layout, {});
    }
    const Bytes legacy = imagetest::BuildLegacyImage(layout);
    Bytes rom = imagetest::Concat({legacy, Efi(0x30)});
    rom.resize(0x20000, 0);
    for (std::size_t at = 0x1FF00; at < 0x20000; ++at) rom[at] = static_cast<std::uint8_t>(at);

    ImageChain chain;
    BuildImageChain(chain, rom.data(), rom.size());
    ASSERT_EQ(chain.Count(), 2);
    EXPECT_EQ(chain.Entry(0)->size, legacy.size());
    EXPECT_EQ(RomImageLength(rom.data(), rom.size()), legacy.size());

    EXPECT_EQ(ByteSumSkipping(rom.data(), legacy.size(), false, nullptr, 0) & 0xFF, 0u);
    const std::uint32_t skip[] = {0x1FF00, 0x1FFFF};
    const std::uint32_t whole = ByteSumSkipping(rom.data(), rom.size(), false, skip, 2);
    const std::uint32_t skipped = ByteSumSkipping(rom.data(), rom.size(), true, skip, 2);
    EXPECT_EQ(whole - skipped, 0x7F80u);  // 0 + 1 + ... + 255
    EXPECT_EQ(skipped, ByteSumSkipping(rom.data(), 0x1FF00, false, nullptr, 0));
  }
}

class VarIntTest : public testing::Test {
 protected:
  std::string CaptureStdout(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(VarIntTest, DecodesOneToThreeBytesAndReportsOverflow) {
  const std::string overflow =
      "\nError: the size of an extensible length variable has been exceeded.\n";
  struct Case {
    Bytes bytes;
    std::uint32_t value;
    std::uint32_t length;
    bool reportsDecode;
    bool reportsLength;
  };
  const Case cases[] = {
      {{0x05, 0xFF, 0xFF}, 5, 1, false, false},
      {{0x81, 0x01, 0xFF}, 129, 2, false, false},
      {{0x83, 0xFF, 0x7F}, 0xFFFF, 3, false, false},
      {{0x84, 0x80, 0x00}, 0, 3, true, false},  // the length does not test b0's high bits
      {{0x81, 0x80, 0x80}, 0, 0, true, true},
      {{0x81}, 0, 0, true, true},  // continuation beyond the buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::uint32_t value = 1;
    EXPECT_EQ(CaptureStdout([&] { value = DecodeVarInt(c.bytes.data(), c.bytes.size()); }),
              c.reportsDecode ? overflow : "");
    EXPECT_EQ(value, c.value);
    std::uint32_t length = 9;
    EXPECT_EQ(CaptureStdout([&] { length = VarIntLength(c.bytes.data(), c.bytes.size()); }),
              c.reportsLength ? overflow : "");
    EXPECT_EQ(length, c.length);
  }
}

}  // namespace
