#include "support/image_builder.h"

#include <stdexcept>

#include "support/efi_bit_writer.h"

namespace imagetest {

Bytes Utf16Le(const std::string& text) {
  Bytes out;
  for (char c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

Bytes Concat(const std::vector<Bytes>& images) {
  Bytes out;
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

void AddOldTexts(LegacyImage& layout, const OldTexts& texts) {
  layout.kelp = false;
  layout.textPointer = 0;
  layout.texts.push_back({0x80, {"\r\n" + texts.line, texts.version, texts.configText}});
}

Bytes BuildEfiImage(const EfiImage& layout) {
  Bytes image;
  Put16(image, 0, 0xAA55);
  Put32(image, 4, 0x0EF1);
  Put16(image, 8, layout.subsystem);
  Put16(image, 10, layout.machine);
  Put16(image, 12, layout.compression);
  Put16(image, 0x16, layout.imageOffset);
  Put16(image, 0x18, layout.pcirOffset);
  if (PutTexts(image, 0x1A, layout.idTexts) > layout.pcirOffset)
    throw std::length_error("EFI identification texts overlap the PCI data structure");
  PutBytes(image, layout.imageOffset, layout.payload);
  std::uint16_t blocks = layout.blocks;
  if (blocks == 0) blocks = static_cast<std::uint16_t>((image.size() + 511) / 512);
  image.resize(std::size_t{blocks} * 512, 0);
  Put16(image, 2, blocks);
  PciData pci = layout.pci;
  if (pci.imageBlocks == 0) pci.imageBlocks = blocks;
  PutPciData(image, layout.pcirOffset, pci);
  return image;
}

Bytes BuildPe32(const Pe32Image& layout) {
  Bytes image(layout.fileSize, 0);
  PutString(image, 0, "MZ");
  Put32(image, 0x3C, layout.peOffset);
  PutString(image, layout.peOffset, std::string("PE\0\0", 4));
  Put16(image, layout.peOffset + 4, layout.machine);
  Put32(image, layout.peOffset + 80,
        layout.sizeOfImage != 0 ? layout.sizeOfImage : static_cast<std::uint32_t>(image.size()));
  Put32(image, layout.peOffset + 88, layout.checkSum);
  return image;
}

Bytes EfiCompressRuns(const Bytes& data) {
  efitest::BitWriter bits;
  for (std::size_t i = 0; i < data.size();) {
    std::size_t run = 1;
    while (i + run < data.size() && data[i + run] == data[i] && run < 0xFFFF) ++run;
    bits.Put(static_cast<std::uint32_t>(run), 16);  // block size in symbols
    bits.Put(0, 5);                                 // code-length table: one symbol...
    bits.Put(0, 5);                                 // ...symbol 0
    bits.Put(0, 9);                                 // literal/length table: one symbol...
    bits.Put(data[i], 9);                           // ...the byte itself
    bits.Put(0, 4);                                 // position table: one symbol...
    bits.Put(0, 4);                                 // ...symbol 0
    i += run;
  }
  return efitest::WithHeader(bits.bytes(), static_cast<std::uint32_t>(data.size()));
}

}  // namespace imagetest
