#pragma once
// A memory view over a caller's buffer: the register shadow and the image buffer of the image
// mode. Accesses outside the buffer read as all ones and writes there are dropped, as on a
// mapped aperture.
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/memory_view.h"

namespace flash {

class BufferView final : public platform::MemoryView {
 public:
  explicit BufferView(std::span<uint8_t> bytes) : bytes_(bytes) {}

  uint64_t Size() const override { return bytes_.size(); }
  uint8_t Read8(uint64_t offset) override { return uint8_t(Read(offset, 1)); }
  uint16_t Read16(uint64_t offset) override { return uint16_t(Read(offset, 2)); }
  uint32_t Read32(uint64_t offset) override { return uint32_t(Read(offset, 4)); }
  void Write8(uint64_t offset, uint8_t value) override { Write(offset, 1, value); }
  void Write16(uint64_t offset, uint16_t value) override { Write(offset, 2, value); }
  void Write32(uint64_t offset, uint32_t value) override { Write(offset, 4, value); }
  void ReadBlock(uint64_t offset, uint8_t* dst, size_t length) override {
    for (size_t i = 0; i < length; ++i) dst[i] = uint8_t(Read(offset + i, 1));
  }
  void WriteBlock(uint64_t offset, const uint8_t* src, size_t length) override {
    for (size_t i = 0; i < length; ++i) Write(offset + i, 1, src[i]);
  }

 private:
  bool Inside(uint64_t offset, unsigned width) const {
    return offset <= bytes_.size() && bytes_.size() - offset >= width;
  }
  uint32_t Read(uint64_t offset, unsigned width) const {
    if (!Inside(offset, width)) return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= uint32_t(bytes_[offset + i]) << (8 * i);
    return v;
  }
  void Write(uint64_t offset, unsigned width, uint32_t value) {
    if (!Inside(offset, width)) return;
    for (unsigned i = 0; i < width; ++i) bytes_[offset + i] = uint8_t(value >> (8 * i));
  }

  std::span<uint8_t> bytes_;
};

}  // namespace flash
