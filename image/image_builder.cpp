#include "image/image_builder.h"

#include <stdexcept>

namespace imagebuild {

namespace {

void Reserve(Bytes& image, std::size_t end) {
  if (image.size() < end) image.resize(end, 0);
}

}  // namespace

void Put8(Bytes& image, std::size_t offset, std::uint8_t value) {
  Reserve(image, offset + 1);
  image[offset] = value;
}
void Put16(Bytes& image, std::size_t offset, std::uint16_t value) {
  Put8(image, offset, static_cast<std::uint8_t>(value));
  Put8(image, offset + 1, static_cast<std::uint8_t>(value >> 8));
}
void Put32(Bytes& image, std::size_t offset, std::uint32_t value) {
  Put16(image, offset, static_cast<std::uint16_t>(value));
  Put16(image, offset + 2, static_cast<std::uint16_t>(value >> 16));
}
void Put64(Bytes& image, std::size_t offset, std::uint64_t value) {
  Put32(image, offset, static_cast<std::uint32_t>(value));
  Put32(image, offset + 4, static_cast<std::uint32_t>(value >> 32));
}
void PutBytes(Bytes& image, std::size_t offset, const Bytes& bytes) {
  Reserve(image, offset + bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) image[offset + i] = bytes[i];
}
void PutString(Bytes& image, std::size_t offset, const std::string& text) {
  PutBytes(image, offset, Bytes(text.begin(), text.end()));
}
std::size_t PutTexts(Bytes& image, std::size_t offset, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    PutString(image, offset, text);
    Put8(image, offset + text.size(), 0);
    offset += text.size() + 1;
  }
  return offset;
}

void PutPciData(Bytes& image, std::size_t offset, const PciData& pci) {
  PutString(image, offset, "PCIR");
  Put16(image, offset + 4, pci.vendorId);
  Put16(image, offset + 6, pci.deviceId);
  Put16(image, offset + 8, pci.deviceListPointer);
  Put16(image, offset + 10, pci.structureLength);
  Put8(image, offset + 12, pci.revision);
  Put8(image, offset + 13, static_cast<std::uint8_t>(pci.classCode));
  Put8(image, offset + 14, static_cast<std::uint8_t>(pci.classCode >> 8));
  Put8(image, offset + 15, static_cast<std::uint8_t>(pci.classCode >> 16));
  Put16(image, offset + 16, pci.imageBlocks);
  Put16(image, offset + 18, pci.codeRevision);
  Put8(image, offset + 20, pci.codeType);
  Put8(image, offset + 21, pci.indicator);
  Put16(image, offset + 22, pci.maxRuntimeBlocks);
  if (pci.structureLength >= 0x1C) {
    Put16(image, offset + 24, pci.configUtility);
    Put16(image, offset + 26, pci.dmtfClp);
  }
}

Bytes BuildLegacyImage(const LegacyImage& layout) {
  Bytes image(std::size_t{layout.blocks} * 512, 0);
  Put16(image, 0, 0xAA55);
  Put8(image, 2, layout.blocks);
  Put16(image, 0x18, layout.pcirOffset);
  PciData pci = layout.pci;
  if (pci.imageBlocks == 0) pci.imageBlocks = layout.blocks;
  PutPciData(image, layout.pcirOffset, pci);

  Put16(image, 0x48, layout.romHeaderOffset);
  const std::size_t h = layout.romHeaderOffset;
  Put8(image, h + 2, layout.headerRevision);
  if (layout.kelp) {
    PutString(image, h + 4, "KELP");
    Put16(image, h + 0x0E, layout.checksumOffset);
    Put16(image, h + 0x18, layout.subsystemVendorId);
    Put16(image, h + 0x1A, layout.subsystemId);
  } else {
    Put16(image, h + 0x1C, layout.subsystemVendorId);
    Put16(image, h + 0x1E, layout.subsystemId);
    Put16(image, h + 0x48, layout.memSettingOffset);
  }
  Put32(image, h + 0x24, layout.dataTableDirectory);

  PutTexts(image, 0x50, {layout.date});
  Put16(image, 0x6E, layout.textPointer);
  for (const TextBlock& block : layout.texts) PutTexts(image, block.offset, block.texts);
  if (image.size() > std::size_t{layout.blocks} * 512 && layout.blocks != 0)
    throw std::length_error("legacy image contents exceed its size");
  if (layout.fixChecksum) FixByteChecksum(image, image.size());
  return image;
}

void AddKelpTexts(LegacyImage& layout, const KelpTexts& texts, std::uint16_t pointer) {
  layout.kelp = true;
  layout.textPointer = pointer;
  if (pointer != 0) {
    std::vector<std::string> all = {texts.partNumberLine};
    all.insert(all.end(), texts.block.begin(), texts.block.end());
    layout.texts.push_back({pointer, all});
  } else {
    layout.texts.push_back({0x80, {texts.partNumberLine}});
    layout.texts.push_back({0x94, texts.block});
  }
}

void FixByteChecksum(Bytes& image, std::size_t length) {
  Put8(image, 0x21, 0);
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < length && i < image.size(); ++i) sum += image[i];
  image[0x21] = static_cast<std::uint8_t>(-sum);
}

}  // namespace imagebuild
