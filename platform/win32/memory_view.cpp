// The driver maps physical ranges into our own address space and hands back the view's
// address; a view is that address used through volatile accesses, so every read and write
// reaches the device in program order and none is merged or dropped by the compiler.
#include <cstring>
#include <memory>

#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

class PointerView final : public MemoryView {
 public:
  PointerView(uint64_t address, uint64_t length)
      : base_(reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(address))),
        size_(length) {}

  uint64_t Size() const override { return size_; }

  uint8_t Read8(uint64_t offset) override { return Load<uint8_t>(offset); }
  uint16_t Read16(uint64_t offset) override { return Load<uint16_t>(offset); }
  uint32_t Read32(uint64_t offset) override { return Load<uint32_t>(offset); }
  void Write8(uint64_t offset, uint8_t value) override { Store(offset, value); }
  void Write16(uint64_t offset, uint16_t value) override { Store(offset, value); }
  void Write32(uint64_t offset, uint32_t value) override { Store(offset, value); }

  void ReadBlock(uint64_t offset, uint8_t* dst, size_t length) override {
    for (size_t i = 0; i < length; ++i) dst[i] = Load<uint8_t>(offset + i);
  }
  void WriteBlock(uint64_t offset, const uint8_t* src, size_t length) override {
    for (size_t i = 0; i < length; ++i) Store(offset + i, src[i]);
  }

 private:
  // The whole access must lie inside the view (offset + width may not wrap).
  bool Inside(uint64_t offset, uint64_t width) const {
    return offset < size_ && size_ - offset >= width;
  }

  template <typename T>
  T Load(uint64_t offset) {
    if (!Inside(offset, sizeof(T))) return T(~T(0));
    return *reinterpret_cast<volatile T*>(base_ + offset);
  }

  template <typename T>
  void Store(uint64_t offset, T value) {
    if (Inside(offset, sizeof(T))) *reinterpret_cast<volatile T*>(base_ + offset) = value;
  }

  volatile uint8_t* base_;
  uint64_t size_;
};

class Mapper final : public ApertureMapper {
 public:
  std::shared_ptr<MemoryView> View(uint64_t viewAddress, uint64_t length) override {
    if (viewAddress == 0) return nullptr;
    return std::make_shared<PointerView>(viewAddress, length);
  }
};

}  // namespace

ApertureMapper& ViewAddressMapper() {
  static Mapper mapper;
  return mapper;
}

}  // namespace platform::win32
