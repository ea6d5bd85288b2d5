// Image texts and sums: the part-number and version rules, reads that stop at the bytes
// loaded, the sum over min(image length, bytes loaded) and the program directory.
#include "gui/image_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An image whose part-number line starts where the word at 0x6E points (0: at 128).
std::vector<uint8_t> WithLine(const std::string& line, uint16_t pointer = 0x180,
                              size_t size = 0x400) {
  std::vector<uint8_t> image(size, 0);
  image[0] = 0x55;
  image[1] = 0xAA;
  image[2] = uint8_t(size / 512);
  image[0x6E] = uint8_t(pointer);
  image[0x6F] = uint8_t(pointer >> 8);
  const size_t at = pointer ? pointer : 128;
  std::memcpy(image.data() + at, line.data(), line.size());
  return image;
}

TEST(ImageTexts, PartNumber) {
  struct Case {
    const char* name;
    std::string line;
    std::string expected;
  } cases[] = {
      {"plain", "113-B1234-100 \r\n", "113-B1234-100"},
      {"text before it", "BOARD 113-B1234-100 REV A\r\n", "113-B1234-100"},
      {"two line ends skipped", "\r\n113-C0001-001\r\n", "113-C0001-001"},
      {"three line ends: empty line", "\r\n\r113-C0001-001", "N/A"},
      {"no pair, fourth is -", "ABC-DEF GHI\r\n", "ABC-DEF GHI"},
      {"no pair", "NO PART NUMBER\r\n", "N/A"},
      {"cut at 40", std::string(38, 'X') + "113-AAAA", "N/A"},
      {"pair inside 40", std::string(36, 'X') + "113-AAAA", "113-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gui::ImagePartNumberText(WithLine(c.line).data(), 0x400), c.expected) << c.name;
  // Pointer word 0: the line starts at 128.
  EXPECT_EQ(gui::ImagePartNumberText(WithLine("113-D0002-002", 0).data(), 0x400), "113-D0002-002");
}

TEST(ImageTexts, PartNumberStopsAtLoadedBytes) {
  // The pointer leads to the last bytes loaded: the line ends there, whatever follows in the
  // buffer from an earlier load.
  std::vector<uint8_t> image = WithLine("113-E0003-003 OLD", 0x3FC, 0x800);
  EXPECT_EQ(gui::ImagePartNumberText(image.data(), 0x800), "113-E0003-003");
  EXPECT_EQ(gui::ImagePartNumberText(image.data(), 0x400), "113-");
  EXPECT_EQ(gui::ImagePartNumberText(image.data(), 0x3FC + 3), "N/A");
  // A pointer beyond the bytes loaded gives an empty line.
  image[0x6E] = 0x00;
  image[0x6F] = 0x70;
  EXPECT_EQ(gui::ImagePartNumberText(image.data(), 0x800), "N/A");

  char field[gui::kPartNumberField];
  std::memset(field, '#', sizeof field);
  EXPECT_EQ(gui::ExtractPartNumber(WithLine("113-F").data(), 0x400, field), 1);
  EXPECT_STREQ(field, "113-F");
}

std::vector<uint8_t> WithMarker(size_t at, const std::string& text, size_t size = 0x400) {
  std::vector<uint8_t> image(size, 0);
  std::memcpy(image.data() + at, "BK-ZUQ", 6);
  std::memcpy(image.data() + at + 6, text.data(), text.size());
  return image;
}

TEST(ImageTexts, BiosVersion) {
  const std::string v = "VER 01.02";  // padded with zeros to 32 bytes: zeros read as blanks
  const std::string shown = v + std::string(32 - v.size(), ' ');
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    size_t loaded;
    std::string expected;
  } cases[] = {
      {"at 128", WithMarker(128, v), 0x400, shown},
      {"at 512", WithMarker(512, v), 0x400, shown},
      {"at 513", WithMarker(513, v), 0x400, "N/A"},
      {"at 127", WithMarker(127, v), 0x400, "N/A"},
      // Marker near the end of what was loaded: only the loaded bytes are taken.
      {"text cut by load", WithMarker(300, v), 300 + 6 + 4, "VER "},
      {"marker cut by load", WithMarker(300, v), 303, "N/A"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gui::ImageVersionText(c.image.data(), c.loaded), c.expected) << c.name;
}

TEST(ImageTexts, FactsSumOnlyLoadedBytes) {
  // A header that declares 0xFFFF blocks (EFI form) over a 1 KB load: the sum covers 1 KB.
  std::vector<uint8_t> image(0x400, 1);
  image[0] = 0x55;
  image[1] = 0xAA;
  image[2] = 0xFF;
  image[3] = 0xFF;
  image[4] = 0xF1;
  image[5] = 0x0E;
  const gui::LoadedImageFacts big = gui::ImageFacts(image.data(), image.size());
  EXPECT_EQ(big.imageLength, 0xFFFFull * 512);
  EXPECT_EQ(big.summedBytes, 0x400u);
  EXPECT_EQ(big.sum, uint16_t(0x55 + 0xAA + 0xFF + 0xFF + 0xF1 + 0x0E + (0x400 - 6)));

  // Legacy header of 1 block over 1 KB: only its 512 bytes.
  image[2] = 1;
  image[4] = 0;
  const gui::LoadedImageFacts small = gui::ImageFacts(image.data(), image.size());
  EXPECT_EQ(small.summedBytes, 512u);
  EXPECT_EQ(small.sum, gui::ByteSum16(image.data(), 512));

  const std::vector<uint8_t> notRom(64, 0x11);
  EXPECT_EQ(gui::ImageFacts(notRom.data(), notRom.size()).imageLength, 0u);
  EXPECT_EQ(gui::ImageFacts(notRom.data(), notRom.size()).summedBytes, 0u);

  const std::vector<uint8_t> ff(0x200, 0xFF);
  EXPECT_EQ(gui::ByteSum16(ff.data(), ff.size()), uint16_t(0x1FE00));

  EXPECT_TRUE(gui::ImageFileFits(0x100000));
  EXPECT_FALSE(gui::ImageFileFits(0x100001));
}

TEST(ImageTexts, ProgramDirectoryAndHex) {
  EXPECT_EQ(gui::GetProgramDirectory("C:\\Tools\\Flash\\romforgeWin.exe"), "C:\\Tools\\Flash\\");
  EXPECT_EQ(gui::GetProgramDirectory("C:\\romforgeWin.exe"), "C:\\");
  EXPECT_EQ(gui::GetProgramDirectory("romforgeWin.exe"), "");
  EXPECT_EQ(gui::GetProgramDirectory(""), "");
  EXPECT_EQ(gui::HexUpper(0x1fe00), "0x1FE00");
  EXPECT_EQ(gui::HexLower(0x1FE00), "0x1fe00");
}

}  // namespace
