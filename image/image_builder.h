#pragma once
// VBIOS images built from the published layouts of PCI option ROMs and of the maker's VBIOS
// (ROM header, PCI data structure, "KELP" table-format marker, text block), independent of the
// code that parses them: the console program's demo machine holds images made with it, and the
// tests build their images with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagebuild {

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

// Sum of the first length bytes made 0 modulo 256 through byte 0x21.
void FixByteChecksum(Bytes& image, std::size_t length);

}  // namespace imagebuild
