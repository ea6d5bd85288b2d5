#pragma once
// Test images built from the published layouts of PCI option ROMs and of the maker's VBIOS,
// independent of the code that parses them: the legacy VBIOS image of image/image_builder.h,
// and here the older images' texts, the EFI image header and the PE32 header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_builder.h"

namespace imagetest {

using imagebuild::AddKelpTexts;
using imagebuild::BuildLegacyImage;
using imagebuild::Bytes;
using imagebuild::FixByteChecksum;
using imagebuild::KelpTexts;
using imagebuild::LegacyImage;
using imagebuild::PciData;
using imagebuild::Put16;
using imagebuild::Put32;
using imagebuild::Put64;
using imagebuild::Put8;
using imagebuild::PutBytes;
using imagebuild::PutPciData;
using imagebuild::PutString;
using imagebuild::PutTexts;
using imagebuild::TextBlock;

Bytes Utf16Le(const std::string& text);  // without terminator
Bytes Concat(const std::vector<Bytes>& images);

// Older layout texts at 0x80: CR LF, the part-number/product line, then the version text and the
// text holding the configuration file name.
struct OldTexts {
  std::string line = "VX4120 113-B4120100-102 Board";
  std::string version = "VER010.050.000.001";
  std::string configText = "Config OLDCFG01.BIN built";
};
void AddOldTexts(LegacyImage& layout, const OldTexts& texts);

// The EFI option-ROM image header, its PCI data structure, the three identification texts at 0x1A
// and the payload (the PE32 driver, compressed or not) at imageOffset.
struct EfiImage {
  std::uint16_t blocks = 0;  // 0 = just large enough for the payload
  std::uint16_t subsystem = 0x000B;
  std::uint16_t machine = 0x8664;
  std::uint16_t compression = 0;
  std::uint16_t pcirOffset = 0x60;
  std::uint16_t imageOffset = 0x80;
  PciData pci = EfiPci();
  std::vector<std::string> idTexts = {"0.1.2.3", "7654321", "1234"};
  Bytes payload;

  static PciData EfiPci() {
    PciData pci;
    pci.codeType = 3;
    pci.revision = 3;
    return pci;
  }
};
Bytes BuildEfiImage(const EfiImage& layout);

// A minimal PE32+ file: "MZ", e_lfanew at 0x3C, "PE\0\0", the machine word, SizeOfImage at
// PE + 80 and CheckSum at PE + 88.
struct Pe32Image {
  std::uint32_t peOffset = 0x80;
  std::uint16_t machine = 0x8664;
  std::uint32_t checkSum = 0;
  std::uint32_t sizeOfImage = 0;  // 0 = the file size
  std::size_t fileSize = 0x400;
};
Bytes BuildPe32(const Pe32Image& layout);

// An EFI-compressed stream (header of compressed and original size, then the bit stream) that
// encodes the data as blocks of one repeated byte each: every block's literal and position
// tables hold a single symbol, so no Huffman codes are needed.
Bytes EfiCompressRuns(const Bytes& data);

}  // namespace imagetest
