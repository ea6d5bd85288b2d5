#include "image/info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/image_builder.h"

using imagetest::Bytes;

namespace {

Bytes KelpImage(const imagetest::KelpTexts& texts = {}, std::uint16_t pointer = 0x300) {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x73BF;
  layout.subsystemVendorId = 0x1DA2;
  layout.subsystemId = 0xE445;
  imagetest::AddKelpTexts(layout, texts, pointer);
  return imagetest::BuildLegacyImage(layout);
}

Bytes OldImage(const imagetest::OldTexts& texts = {}) {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6798;
  imagetest::AddOldTexts(layout, texts);
  return imagetest::BuildLegacyImage(layout);
}

// An image of either layout with one text replaced: KELP block text `block`, or the older
// layout's text `oldText`.
Bytes ImageWithText(bool kelp, std::size_t block, std::string imagetest::OldTexts::*oldText,
                    const std::string& text) {
  if (kelp) {
    imagetest::KelpTexts texts;
    texts.block[block] = text;
    return KelpImage(texts);
  }
  imagetest::OldTexts texts;
  texts.*oldText = text;
  return OldImage(texts);
}

ImageInfo Read(const Bytes& image) {
  ImageParseState state;
  ReadImageInfo(state, image.data(), image.size());
  return state.imageInfo;
}

TEST(ReadImageInfo, KelpImageWithTextPointer) {
  const Bytes image = KelpImage();
  ImageParseState state;
  EXPECT_TRUE(ReadImageInfo(state, image.data(), image.size()));
  EXPECT_EQ(state.imageRomHeader, 0x200u);
  EXPECT_TRUE(state.imageIsKelp);
  const ImageInfo& info = state.imageInfo;
  EXPECT_EQ(info.deviceId, 0x73BFu);
  EXPECT_EQ(info.subsystemVendorId, 0x1DA2u);
  EXPECT_EQ(info.subsystemId, 0xE445u);
  EXPECT_STREQ(info.partNumber, "113-D4120100-101");
  EXPECT_STREQ(info.date, "2024/03/14 09:30");
  EXPECT_STREQ(info.configFile, "D4120100.101");
  EXPECT_STREQ(info.version, "022.001.000.038.000001");
  EXPECT_STREQ(info.productName, "Vexa Test Board 8GB");
}

TEST(ReadImageInfo, KelpImageWithoutTextPointerUsesFixedPlaces) {
  const ImageInfo info = Read(KelpImage({}, 0));
  EXPECT_STREQ(info.partNumber, "113-D4120100-101");
  EXPECT_STREQ(info.configFile, "D4120100.101");
  EXPECT_STREQ(info.version, "022.001.000.038.000001");
  EXPECT_STREQ(info.productName, "Vexa Test Board 8GB");
}

TEST(ReadImageInfo, OlderImage) {
  const Bytes image = OldImage();
  ImageParseState state;
  ReadImageInfo(state, image.data(), image.size());
  EXPECT_FALSE(state.imageIsKelp);
  const ImageInfo& info = state.imageInfo;
  EXPECT_EQ(info.deviceId, 0x6798u);
  EXPECT_EQ(info.subsystemVendorId, 0u);  // read from the header of KELP images only
  EXPECT_EQ(info.subsystemId, 0u);
  EXPECT_STREQ(info.partNumber, "113-B4120100-102");
  EXPECT_STREQ(info.configFile, "OLDCFG01.BIN");
  EXPECT_STREQ(info.version, "010.050.000.001");
  EXPECT_STREQ(info.productName, "VX4120 113-B4120100-102 Board");
}

TEST(ReadImageInfo, OlderImageTakesConfigFileFromTheVersionLine) {
  const struct {
    const char* version;
    const char* configFile;
  } kCases[] = {
      {"BIOS VR4.21 ABCD.CFGX tail", "ABCD.CFG"},  // cut 4 characters after the dot
      {"BIOS VR4.21 BOARD tail", ""},              // a word without a dot names no file
      {"BIOS VR4.21", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.version);
    imagetest::OldTexts texts;
    texts.version = c.version;
    texts.configText = "no file here";
    const ImageInfo info = Read(OldImage(texts));
    EXPECT_STREQ(info.version, "4.21");
    EXPECT_STREQ(info.configFile, c.configFile);
  }
}

TEST(ReadImageInfo, InvalidImagesYieldEmptyFieldsAndClearTheLastImage) {
  ImageParseState state;
  const Bytes good = KelpImage();
  ReadImageInfo(state, good.data(), good.size());
  ASSERT_STRNE(state.imageInfo.partNumber, "");

  Bytes swapped = good;
  swapped[0] = 0xAA;
  swapped[1] = 0x55;
  Bytes sizeZero = good;
  sizeZero[2] = 0;
  for (const Bytes* bad : {&swapped, &sizeZero}) {
    EXPECT_TRUE(ReadImageInfo(state, bad->data(), bad->size()));
    const ImageInfo& info = state.imageInfo;
    EXPECT_EQ(info.deviceId, 0u);
    EXPECT_EQ(info.subsystemId, 0u);
    EXPECT_STREQ(info.partNumber, "");
    EXPECT_STREQ(info.date, "");
    EXPECT_STREQ(info.version, "");
    EXPECT_STREQ(info.configFile, "");
    EXPECT_STREQ(info.productName, "");
  }

  // A valid image without part number or file name after one with them.
  ReadImageInfo(state, good.data(), good.size());
  imagetest::KelpTexts bare;
  bare.partNumberLine = "none";
  bare.block[7] = "x";
  const Bytes other = KelpImage(bare);
  ReadImageInfo(state, other.data(), other.size());
  EXPECT_STREQ(state.imageInfo.partNumber, "");
  EXPECT_STREQ(state.imageInfo.configFile, "");
}

TEST(ExtractBiosPartNumber, FindsTheWordOfFormOneDigitDash) {
  struct Case {
    std::string line;
    std::string normal;
    std::size_t raw;
    std::string next = "";  // the text after the line
  };
  const Case cases[] = {
      {"ABC 113-D1234-01 XYZ", "113-D1234-01", 20},
      {"113-D4120100-101", "113-D4120100-101", 16},
      {"VEXA GENERIC BOARD", "", 18},
      {"\r\n113-C0000-00 X", "113-C0000-00", 14},  // CR LF skipped: read from the third byte
      {"\n113-C0000-00", "113-C0000-00", 12},
      {"21-3-4 1AB-7", "1-3-4", 12},  // the first such place wins
      {"A 1 2-", "", 6},              // '1' and '-' three apart, but a blank cuts the word
      {"113", "", 3},
      {"113-AB\x01zz", "113-AB", 6},  // a byte that is not printable ends the line
      // An empty line has no part number, whatever the next text holds.
      {"", "", 0, "113-N0000-01"},
      {"\n", "", 0, "113-N0000-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    imagetest::KelpTexts texts;
    texts.partNumberLine = c.line;
    texts.block[0] = c.next;
    const Bytes image = KelpImage(texts);
    char out[64];
    EXPECT_EQ(ExtractBiosPartNumber(image.data(), image.size(), out, 63, false), c.normal.size());
    EXPECT_EQ(out, c.normal);
    EXPECT_EQ(ExtractBiosPartNumber(image.data(), image.size(), out, 63, true), c.raw);
  }
  // The record keeps 17 characters; the raw line stops at the maximum.
  imagetest::KelpTexts texts;
  texts.partNumberLine = "113-ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const Bytes image = KelpImage(texts);
  EXPECT_STREQ(Read(image).partNumber, "113-ABCDEFGHIJKLM");
  char out[8];
  EXPECT_EQ(ExtractBiosPartNumber(image.data(), image.size(), out, 7, true), 7u);
  EXPECT_STREQ(out, "113-ABC");
}

TEST(ExtractConfigFileName, AcceptsOnlyTwoOrThreeCharacterExtensions) {
  struct Case {
    std::string kelpText;
    std::string oldText;
    std::string kelpName;
    std::string oldName;
  };
  const Case cases[] = {
      {"AB.C", "AB.C", "", ""},                          // 4 characters, one extension letter
      {"ABCD.CFG", "ABCD.CFG", "ABCD.CFG", "ABCD.CFG"},  // 8 characters, 3-letter extension
      {"ABCDE.XY", "ABCDE.XY", "ABCDE.XY", "ABCDE.XY"},
      // Older images cut the name 3 characters after its dot.
      {"ABCDEF.WXYZ", "ABCDEF.WXYZ", "", "ABCDEF.WXY"},
      {"NAME.CFG rest", "Config  NAME.CFG  on  monday", "NAME.CFG", "NAME.CFG"},
      // The name is the word that holds the dot.
      {"NAME.CFG", "built from NAME.CFG", "NAME.CFG", "NAME.CFG"},
      {"AB.CD", "made of AB.CD E", "AB.CD", "AB.CD"},
      {"NOEXTENSION", "NOEXTENSION", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kelpText + " / " + c.oldText);
    imagetest::KelpTexts kelp;
    kelp.block[7] = c.kelpText;
    const Bytes kelpImage = KelpImage(kelp);
    ImageParseState state;
    char out[64] = "stale";
    EXPECT_EQ(ExtractConfigFileName(state, kelpImage.data(), kelpImage.size(), out, sizeof out),
              c.kelpName.size());
    EXPECT_EQ(out, c.kelpName);

    imagetest::OldTexts old;
    old.configText = c.oldText;
    const Bytes oldImage = OldImage(old);
    EXPECT_EQ(ExtractConfigFileName(state, oldImage.data(), oldImage.size(), out, sizeof out),
              c.oldName.size());
    EXPECT_EQ(out, c.oldName);
  }
}

TEST(ParseBiosVersion, SearchesForTheVersionMarker) {
  struct Case {
    bool kelp;
    std::string text;
    std::string version;
  };
  const Case cases[] = {
      {true, "VER022.001", "022.001"},
      {true, "ATOMBIOS VER1.2 X", "1.2 X"},  // KELP versions run to the NUL
      {true, "022.001.000", "022.001.000"},  // no marker: from the start of the text
      {true, "ABCDEFGHIJKLMNOPQRSTUVWXYZ VER9", "ABCDEFGHIJKLMNOPQRSTUVWXYZ VER9"},  // past 20
      {false, "VER010.050 more", "010.050"},
      {false, "Board VR7.7", "7.7"},
      {false, "010.050.000", "010.050.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Bytes image = ImageWithText(c.kelp, 6, &imagetest::OldTexts::version, c.text);
    ImageParseState state;
    char out[64];
    char second[64] = "untouched";
    EXPECT_EQ(
        ParseBiosVersion(state, image.data(), image.size(), out, sizeof out, second, sizeof second),
        c.version.size());
    EXPECT_EQ(out, c.version);
    if (c.kelp) {
      EXPECT_STREQ(second, "untouched");
    }
  }
}

TEST(ExtractProductName, DropsLineEndAndDoubleBlanks) {
  struct Case {
    bool kelp;
    std::string text;  // KELP: block text 3, read from its third byte; older: the 0x80 line
    std::string name;
  };
  const Case cases[] = {
      {true, "  Vexa  Board\r\n", "Vexa Board"},
      {true, "  A\r\nB", "A\r\nB"},  // CR LF inside the text stays
      {false, "Old    Board\r\n", "Old Board"},
      {false, "Two\nLines\r\n", "TwoLines"},  // LF dropped in older images
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Bytes image = ImageWithText(c.kelp, 3, &imagetest::OldTexts::line, c.text);
    ImageParseState state;
    char out[132];
    EXPECT_EQ(ExtractProductName(state, image.data(), image.size(), out, sizeof out),
              c.name.size());
    EXPECT_EQ(out, c.name);
  }
  // A text longer than the field is cut and terminated.
  imagetest::KelpTexts texts;
  texts.block[3] = "  " + std::string(300, 'P');
  imagetest::LegacyImage layout;
  imagetest::AddKelpTexts(layout, texts);
  const Bytes image = imagetest::BuildLegacyImage(layout);
  EXPECT_EQ(std::string(Read(image).productName), std::string(131, 'P'));
}

// Offsets that point outside the buffer and buffers cut anywhere read as absent: every prefix
// of an image is parsed from an allocation of exactly its size, so the sanitizers see any read
// past the end.
TEST(ReadImageInfo, NeverReadsOutsideTheBuffer) {
  Bytes farImage = KelpImage();
  imagetest::Put16(farImage, 0x18, 0xFFFE);
  imagetest::Put16(farImage, 0x48, 0xFFF0);
  imagetest::Put16(farImage, 0x6E, 0xFFFF);
  const ImageInfo info = Read(farImage);
  EXPECT_EQ(info.deviceId, 0u);
  EXPECT_STREQ(info.partNumber, "");

  for (const Bytes& image : {KelpImage(), KelpImage({}, 0), OldImage(), farImage}) {
    const std::size_t end = std::min<std::size_t>(image.size(), 0x600);
    for (std::size_t n = 0; n <= end; ++n) {
      std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[n == 0 ? 1 : n]);
      std::copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n), exact.get());
      ImageParseState state;
      ReadImageInfo(state, exact.get(), n);
      char raw[64];
      ExtractBiosPartNumber(exact.get(), n, raw, 63, true);
    }
  }
}

}  // namespace
