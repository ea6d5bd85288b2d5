#pragma once
// Test images built from the published layouts of PCI option ROMs and of the maker's VBIOS
// (ROM header, PCI data structure, "KELP" table-format marker, text blocks, data-table
// directory, EFI image header, PE32 header), independent of the code that parses them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagetest {

using Bytes = std::vector<std::uint8_t>;

// Little-endian stores; the buffer grows (with zero bytes) when a store reaches past its end.
void Put8(Bytes& image, std::size_t offset, std::uint8_t value);
void Put16(Bytes& image, std::size_t offset, std::uint16_t value);
void Put32(Bytes& image, std::size_t offset, std::uint32_t value);
void Put64(Bytes& image, std::size_t offset, std::uint64_t value);
void PutBytes(Bytes& image, std::size_t offset, const Bytes& bytes);
// The characters without a terminator.
void PutString(Bytes& image, std::size_t offset, const std::string& text);
// NUL-terminated texts one after another; returns the offset after the last terminator.
std::size_t PutTexts(Bytes& image, std::size_t offset, const std::vector<std::string>& texts);

Bytes Utf16Le(const std::string& text);  // without terminator
Bytes Concat(const std::vector<Bytes>& images);

// PCI data structure ("PCIR").
struct PciData {
  std::uint16_t vendorId = 0x1002;
  std::uint16_t deviceId = 0x73BF;
  std::uint16_t deviceListPointer = 0;  // relative to the structure, 0 = none
  std::uint16_t structureLength = 0x18;
  std::uint8_t revision = 0;           // 3 = PCI 3.0
  std::uint32_t classCode = 0x030000;  // 24 bits
  std::uint16_t imageBlocks = 0;       // 512-byte units; 0 = the image's own size
  std::uint16_t codeRevision = 0x0001;
  std::uint8_t codeType = 0;           // 0 PC-AT, 3 EFI
  std::uint8_t indicator = 0x80;       // bit 7: last image
  std::uint16_t maxRuntimeBlocks = 0;  // PCI 3.0
  std::uint16_t configUtility = 0;     // PCI 3.0, structure length 0x1C
  std::uint16_t dmtfClp = 0;           // PCI 3.0, structure length 0x1C
};
void PutPciData(Bytes& image, std::size_t offset, const PciData& pci);

struct TextBlock {
  std::size_t offset = 0;
  std::vector<std::string> texts;
};

// The legacy (PC-AT) image of a VBIOS.
struct LegacyImage {
  bool kelp = true;                  // "KELP" at ROM header + 4
  std::uint8_t blocks = 8;           // size byte at 2, 512-byte units
  std::uint16_t pcirOffset = 0x1C0;  // word at 0x18
  PciData pci;
  std::uint16_t romHeaderOffset = 0x200;     // word at 0x48
  std::uint8_t headerRevision = 1;           // ROM header + 2
  std::uint16_t subsystemVendorId = 0x1002;  // header + 0x18 (KELP) or + 0x1C (older)
  std::uint16_t subsystemId = 0x0E3A;        // header + 0x1A (KELP) or + 0x1E (older)
  std::uint16_t checksumOffset = 0;          // KELP: header + 0x0E, image offset of the 32-bit sum
  std::uint32_t dataTableDirectory = 0;      // header + 0x24
  std::uint16_t memSettingOffset = 0;        // older images: header + 0x48
  std::string date = "2024/03/14 09:30";     // at 0x50, NUL-terminated
  std::uint16_t textPointer = 0;             // word at 0x6E
  std::vector<TextBlock> texts;              // anywhere, e.g. at textPointer, 0x80 or 0x94
  bool fixChecksum = true;                   // byte 0x21 makes the image's bytes sum to 0
};
Bytes BuildLegacyImage(const LegacyImage& layout);

// KELP layout texts: the part-number line at textPointer, then the block texts:
// [0] [1] [2] [3]=product name (read from its third byte) [4] [5] [6]=version ("VER..."),
// [7]=configuration file name, [8]=change list, [9]=build number.
struct KelpTexts {
  std::string partNumberLine = "113-D4120100-101";
  std::vector<std::string> block = {"",
                                    "",
                                    "",
                                    "  Vexa Test Board 8GB",
                                    "",
                                    "",
                                    "VER022.001.000.038.000001",
                                    "D4120100.101",
                                    "123456",
                                    "789"};
};
// Puts the texts at pointer (word 0x6E = pointer) or, with pointer 0, the line at 0x80 and the
// block at 0x94.
void AddKelpTexts(LegacyImage& layout, const KelpTexts& texts, std::uint16_t pointer = 0x300);

// Older layout texts at 0x80: CR LF, the part-number/product line, then the version text and the
// text holding the configuration file name.
struct OldTexts {
  std::string line = "VX4120 113-B4120100-102 Board";
  std::string version = "VER010.050.000.001";
  std::string configText = "Config OLDCFG01.BIN built";
};
void AddOldTexts(LegacyImage& layout, const OldTexts& texts);

// Sum of the first length bytes made 0 modulo 256 through byte 0x21.
void FixByteChecksum(Bytes& image, std::size_t length);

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
