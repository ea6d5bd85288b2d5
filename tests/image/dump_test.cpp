#include "image/dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "support/image_builder.h"

using imagetest::Bytes;

namespace {

std::string Dump(const Bytes& image) {
  std::string text(16384, '\0');
  DumpImageInfo(image.data(), image.size(), text.data(), text.size());
  text.resize(std::strlen(text.c_str()));
  return text;
}

struct GopTags {
  bool name = true;
  bool build = true;
  bool legacy = true;
  std::uint32_t checkSum = 0;
};

// A PE32 driver with the name, version tags and an embedded legacy image at fixed places.
Bytes Gop(const GopTags& tags = {}) {
  imagetest::Pe32Image pe;
  pe.checkSum = tags.checkSum;
  Bytes gop = imagetest::BuildPe32(pe);
  if (tags.name) {
    imagetest::PutBytes(gop, 0x200, imagetest::Utf16Le("Vexa GOP 1.0"));
    imagetest::Put16(gop, 0x218, 0);
  }
  if (tags.build) {
    imagetest::PutTexts(gop, 0x240, {"Vexa_Build"});
    imagetest::Put64(gop, 0x24B, 4711);
  }
  imagetest::PutTexts(gop, 0x260, {"Vexa_CL"});
  imagetest::Put64(gop, 0x26B, 98765);
  imagetest::PutTexts(gop, 0x280, {"UEFI_REV"});
  imagetest::PutBytes(gop, 0x28B, {3, 1, 4, 1, 5});
  imagetest::PutTexts(gop, 0x2A0, {"BIOS_IDTF"});
  imagetest::Put32(gop, 0x2AA, 0x12345678);
  if (tags.legacy) {
    imagetest::Put16(gop, 0x300, 0xAA55);
    imagetest::Put16(gop, 0x318, 0x20);
    imagetest::PutString(gop, 0x320, "PCIR");
    imagetest::Put16(gop, 0x348, 0x40);
    imagetest::Put16(gop, 0x340 + 14, 0x60);
    imagetest::Put32(gop, 0x360, 0x12345679);
  }
  return gop;
}

const char kGopText[] =
    "\n  Dump Gop Driver Info:\n"
    "    Machine type code      X64\n"
    "    The GOP Driver is not Authenticode signed.\n"
    "    Size Of Gop Image      1024 (1 KB)\n"
    "    GOP Driver Name: Vexa GOP 1.0\n"
    "    UEFI_MAJ_REV           3 \n"
    "    UEFI_MIN_REV           1 \n"
    "    UEFI_FIX_REV           4 \n"
    "    LEGACY_MAJ_VER         1 \n"
    "    LEGACY_MIN_VER         5 \n"
    "    GOP Vexa_Build          4711 \n"
    "    GOP Vexa_CL             98765 \n"
    "    GOP BIOS_IDTF          0x12345678 \n"
    "    GOP Driver contains tables \n"
    "    Legacy BIOS_IDTF       0x12345679 \n"
    "    WARNING: The GOP BIOS_IDTF differs from the Legacy BIOS_IDTF!\n";

Bytes LegacyPart(std::uint8_t indicator = 0x00, std::uint8_t blocks = 8) {
  imagetest::LegacyImage layout;
  layout.blocks = blocks;
  layout.pci.revision = 3;
  layout.pci.indicator = indicator;
  layout.checksumOffset = 0x3F0;
  imagetest::AddKelpTexts(layout, {}, 0x300);
  layout.fixChecksum = false;
  Bytes image = imagetest::BuildLegacyImage(layout);
  imagetest::Put32(image, 0x3F0, 0x12345678);
  imagetest::FixByteChecksum(image, image.size());
  return image;
}

imagetest::EfiImage EfiLayout(const Bytes& payload, std::uint16_t compression = 0) {
  imagetest::EfiImage layout;
  layout.imageOffset = 0x100;
  layout.compression = compression;
  layout.payload = payload;
  layout.pci.structureLength = 28;
  layout.pci.deviceListPointer = 0x20;
  layout.pci.maxRuntimeBlocks = 3;
  return layout;
}

Bytes EfiPart(const Bytes& payload, std::uint16_t compression = 0) {
  Bytes image = imagetest::BuildEfiImage(EfiLayout(payload, compression));
  imagetest::Put16(image, 0x80, 0x73BF);
  imagetest::Put16(image, 0x82, 0x73A3);
  imagetest::Put16(image, 0x84, 0);
  return image;
}

TEST(DumpImageInfo, LegacyAndEfiImageWithGopDriver) {
  const Bytes rom = imagetest::Concat({LegacyPart(), EfiPart(Gop())});
  const std::string expected =
      std::string(
          "Image 1 -- Offset 0x0\n"
          "=======================\n"
          "  ROM header contents:\n"
          "    Signature              0xAA55\n"
          "    PCIR offset            0x01C0\n"
          "  PCI Data Structure\n"
          "    Signature              PCIR\n"
          "    Vendor ID              0x1002\n"
          "    Device ID              0x73BF\n"
          "    PCI Revision           0x03\n"
          "    Image size             0x1000\n"
          "    Code revision          0x0001\n"
          "    Indicator              0x00   (Not last image)\n"
          "    Code type              0x00   (PCAT Image)\n"
          "  Extended Info for PCI 3.0:\n"
          "    Max Runtime Image Length 0x00000000\n"
          "WARNING: Oprom declars 3.0 revision with wrong structure length 0x0018\n"
          "  Legacy BIOS File Name    D4120100.101\n"
          "  Legacy BIOS Part Number  113-D4120100-101\n"
          "  Legacy BIOS Build Number 789\n"
          "  Legacy BIOS Change List  123456\n"
          "  Binary BIOS_IDTF         0x12345678\n"
          "  ByteCheckSum             0\n"
          "Image 2 -- Offset 0x1000\n"
          "=======================\n"
          "  ROM header contents:\n"
          "    Signature              0xAA55\n"
          "    PCIR offset            0x0060\n"
          "  PCI Data Structure\n"
          "    Signature              PCIR\n"
          "    Vendor ID              0x1002\n"
          "    Device ID              0x73BF\n"
          "    PCI Revision           0x03\n"
          "    Image size             0x600\n"
          "    Code revision          0x0001\n"
          "    Indicator              0x80   (last image)\n"
          "    Code type              0x03   (EFI Image)\n"
          "    EFI Signature          0x0EF1\n"
          "    Compression Type       0x0000 (not compressed)\n"
          "    Machine type           0x8664 (X64)\n"
          "    Subsystem              0x000B (EFI boot service driver)\n"
          "    EFI image offset       0x0100 (abs: 0x1100)\n"
          "  Uefi Ids from EFI_PCI_EXPANSION_ROM_HEADER: \n"
          "    UefiSourceRevision     0.1.2.3\n"
          "    UefiSourceChangeList   7654321\n"
          "    UefiBiosBuildNumber    1234\n"
          "  Extended Info for PCI 3.0:\n"
          "    Device ID List         0x73BF 0x73A3 \n"
          "    Max Runtime Image Length 0x00000600\n"
          "    Config Utility Header  0x0000\n"
          "    DMTF CLP Entry Point   0x0000\n") +
      kGopText;
  EXPECT_EQ(Dump(rom), expected);
}

TEST(DumpImageInfo, CompressedDriverIsDecompressedFirst) {
  const Bytes rom = EfiPart(imagetest::EfiCompressRuns(Gop()), 1);
  const std::string text = Dump(rom);
  EXPECT_NE(text.find("    Compression Type       0x0001 (compressed)\n"), std::string::npos);
  EXPECT_NE(text.find(kGopText), std::string::npos) << text;
}

TEST(DumpImageInfo, DecompressionFailuresEndTheDump) {
  struct Case {
    Bytes payload;
    const char* message;
  };
  // A block whose code-length table claims 31 entries of the 19 there are.
  const Bytes corrupt = {4, 0, 0, 0, 100, 0, 0, 0, 0x00, 0x01, 0xF8, 0x00};
  // A header that asks for more than any GOP driver needs is refused like a failed allocation.
  const Bytes oversized = {4, 0, 0, 0, 0x01, 0, 0, 0x01, 0, 0, 0, 0};
  const Case cases[] = {
      {corrupt, "ERROR: EfiDecompress Failed.\n"},
      {oversized, "ERROR: UncompressedBuffer Memory allocation failed\n"},
      {{0x10, 0, 0, 0, 0x10}, nullptr},  // a stream cut before its header ends
  };
  for (const Case& c : cases) {
    imagetest::EfiImage layout = EfiLayout(c.payload, 1);
    // The short case places the driver 5 bytes before the image's end.
    if (c.message == nullptr) layout.imageOffset = 512 - 5;
    layout.blocks = layout.imageOffset == 0x100 ? 0 : 1;
    layout.pci.indicator = 0;  // the chain would go on, but the failure ends the dump
    Bytes rom = imagetest::Concat({imagetest::BuildEfiImage(layout), LegacyPart(0x80)});
    rom.resize(0x1A004);
    imagetest::PutString(rom, 0x1A000, "MCuC");
    const std::string text = Dump(rom);
    const std::string message =
        c.message != nullptr ? c.message : "ERROR: UncompressedBuffer EfiGetInfo failed\n";
    ASSERT_GE(text.size(), message.size()) << text;
    EXPECT_EQ(text.substr(text.size() - message.size()), message) << text;
  }
}

TEST(DumpImageInfo, ChainOffsetsBreaksAndMicrocode) {
  const Bytes three =
      imagetest::Concat({LegacyPart(0, 0x40), LegacyPart(0, 0x20), LegacyPart(0x80, 0x10)});
  std::string text = Dump(three);
  EXPECT_NE(text.find("Image 2 -- Offset 0x8000\n"), std::string::npos);
  EXPECT_NE(text.find("Image 3 -- Offset 0xC000\n"), std::string::npos);
  EXPECT_EQ(text.find("Image 4"), std::string::npos);
  EXPECT_EQ(text.find("ERROR"), std::string::npos);

  // Microcode marker after the chain: 4 bytes past 0x1A000 count, a buffer ending there not.
  Bytes withCode = LegacyPart(0x80);
  withCode.resize(0x1A004);
  imagetest::PutString(withCode, 0x1A000, "MCuC");
  const std::string line = "At the end of the RomImage (offset 1a000) there is uCode.\n";
  text = Dump(withCode);
  EXPECT_EQ(text.substr(text.size() - line.size()), line);
  withCode.resize(0x1A000);
  EXPECT_EQ(Dump(withCode).find("uCode"), std::string::npos);

  // A chain that does not go on where the image ends; a zero-size image that is not the last.
  const std::string broken =
      "ERROR: The OpRom Image 2 does not start with 0x55AA.\n Check if Image 2 start at the end "
      "of Image 1!\n";
  Bytes alone = LegacyPart(0);
  Bytes zeroSize = LegacyPart(0);
  imagetest::Put16(zeroSize, 0x1C0 + 16, 0);
  for (Bytes* rom : {&alone, &zeroSize}) {
    rom->resize(0x1A004);
    imagetest::PutString(*rom, 0x1A000, "MCuC");
    text = Dump(*rom);
    EXPECT_EQ(text.substr(text.size() - broken.size()), broken);
  }
}

// Older images carry no information block (the word at 0x6E is 0): the fields stay empty instead
// of being read from the ROM header at offset 0.
TEST(DumpImageInfo, OlderImageWithoutInformationBlock) {
  imagetest::LegacyImage layout;
  imagetest::AddOldTexts(layout, {});
  const std::string text = Dump(imagetest::BuildLegacyImage(layout));
  EXPECT_NE(text.find("    Code type              0x00   (PCAT Image)\n"
                      "  Legacy BIOS File Name    \n"
                      "  Legacy BIOS Part Number  \n"
                      "  Legacy BIOS Build Number 0\n"
                      "  Legacy BIOS Change List  0\n"
                      "  Binary BIOS_IDTF         0x0008AA55\n"  // word at header + 14 is 0
                      "  ByteCheckSum             0\n"),
            std::string::npos)
      << text;
}

// A short file whose PCI data structure lies past its end: the signature's missing bytes show
// as '.' and every line keeps its line end.
TEST(DumpImageInfo, ShortImageKeepsEveryLineWhole) {
  Bytes image = LegacyPart(0);
  image.resize(0x1C2);
  image[0x1C0] = 'P';
  image[0x1C1] = 'C';
  EXPECT_NE(Dump(image).find("  PCI Data Structure\n"
                             "    Signature              PC..\n"
                             "    Vendor ID              0x0000\n"),
            std::string::npos)
      << Dump(image);
}

TEST(DumpImageInfo, PciThreeExtension) {
  imagetest::LegacyImage layout;
  layout.pci.revision = 3;
  layout.pci.structureLength = 28;
  layout.pci.configUtility = 0x1234;
  layout.pci.dmtfClp = 0xBEEF;
  layout.pci.maxRuntimeBlocks = 0x10;
  layout.pci.deviceListPointer = 0x30;
  layout.texts.push_back({0x1C0 + 0x30, {}});
  Bytes image = imagetest::BuildLegacyImage(layout);
  imagetest::Put16(image, 0x1F0, 0x73BF);
  imagetest::Put16(image, 0x1F2, 0x7340);
  const std::string text = Dump(image);
  EXPECT_NE(text.find("  Extended Info for PCI 3.0:\n"
                      "    Device ID List         0x73BF 0x7340 \n"
                      "    Max Runtime Image Length 0x00002000\n"
                      "    Config Utility Header  0x1234\n"
                      "    DMTF CLP Entry Point   0xBEEF\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("WARNING"), std::string::npos);

  layout.pci.revision = 2;
  EXPECT_EQ(Dump(imagetest::BuildLegacyImage(layout)).find("Extended"), std::string::npos);
}

TEST(DumpGopDriver, StandAloneDriversAndTheirFaults) {
  EXPECT_EQ(Dump(Gop()), kGopText);

  GopTags bare;
  bare.name = false;
  bare.legacy = false;
  bare.checkSum = 0x1234;
  std::string text = Dump(Gop(bare));
  EXPECT_NE(text.find("    The GOP Driver appears to be Authenticode signed.\n"),
            std::string::npos);
  EXPECT_NE(text.find("    GOP Driver Name: \n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 38), "    GOP Driver does not carry tables!\n");

  Bytes notPe = Gop();
  notPe[0] = 'X';
  EXPECT_EQ(Dump(notPe),
            "\n  Dump Gop Driver Info:\n"
            "ERROR: The Gop Driver does not appear to be a PE32 image (magic number wrong)\n");
  Bytes badSignature = Gop();
  imagetest::Put32(badSignature, 0x3C, 0xFFFFFF00);  // PE header far outside the file
  EXPECT_EQ(Dump(badSignature),
            "\n  Dump Gop Driver Info:\n"
            "ERROR: The Gop Driver does not appear to be a PE32 image (signature wrong)\n");
  EXPECT_EQ(Dump({}),
            "\n  Dump Gop Driver Info:\n"
            "ERROR: The Gop Driver does not appear to be a PE32 image (magic number wrong)\n");

  // Searches stop at SizeOfImage: a driver claiming 0x250 bytes has no change-list tag.
  Bytes cut = Gop();
  imagetest::Put32(cut, 0x80 + 80, 0x250);
  text = Dump(cut);
  EXPECT_NE(text.find("    GOP Vexa_Build          4711 \n"), std::string::npos);
  EXPECT_NE(text.find("    GOP Vexa_CL             0 \n"), std::string::npos);
}

// Each dump describes its own image only: a driver without a build tag shows 0, not the build
// number of the image dumped before it.
TEST(DumpGopDriver, ValuesDoNotCarryOverFromAnEarlierDump) {
  Dump(Gop());
  GopTags noBuild;
  noBuild.build = false;
  EXPECT_NE(Dump(Gop(noBuild)).find("    GOP Vexa_Build          0 \n"), std::string::npos);
}

TEST(DumpImageInfo, TextIsCutAtCapacity) {
  const Bytes rom = imagetest::Concat({LegacyPart(), EfiPart(Gop())});
  const std::string full = Dump(rom);
  ASSERT_GT(full.size(), 2048u);
  std::string guarded = std::string(2048, '\0') + std::string(16, '#');  // cleared, as callers do
  DumpImageInfo(rom.data(), rom.size(), guarded.data(), 2048);
  EXPECT_EQ(std::string(guarded.c_str()), full.substr(0, 2047));
  EXPECT_EQ(guarded.substr(2048), std::string(16, '#'));

  char tiny[1] = {'x'};
  DumpImageInfo(rom.data(), rom.size(), tiny, 1);
  EXPECT_EQ(tiny[0], '\0');

  // Appending continues at the end of what the buffer already holds.
  char text[32] = "abc";
  AppendText(text, sizeof text, "%s-%d", "x", 42);
  EXPECT_STREQ(text, "abcx-42");
}

// Every prefix of a chain, parsed from an allocation of exactly its size, so the sanitizers
// catch any read past the end, including offsets that point outside the image.
TEST(DumpImageInfo, NeverReadsOutsideTheBuffer) {
  Bytes far = LegacyPart(0);
  imagetest::Put16(far, 0x18, 0xFFF0);
  imagetest::Put16(far, 0x48, 0xFFF8);
  imagetest::Put16(far, 0x6E, 0xFFFF);
  Bytes efiFar = EfiPart(Gop());
  imagetest::Put16(efiFar, 0x16, 0xFFFF);
  const Bytes roms[] = {imagetest::Concat({LegacyPart(), EfiPart(Gop())}),
                        EfiPart(imagetest::EfiCompressRuns(Gop()), 1), far, efiFar, Gop()};
  for (const Bytes& rom : roms) {
    for (std::size_t n = 0; n <= rom.size(); n += (n < 0x40 || rom.size() - n < 0x40) ? 1 : 7) {
      std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[n == 0 ? 1 : n]);
      std::copy(rom.begin(), rom.begin() + static_cast<std::ptrdiff_t>(n), exact.get());
      char text[2048] = {};
      DumpImageInfo(exact.get(), n, text, sizeof text);
    }
  }
}

}  // namespace
