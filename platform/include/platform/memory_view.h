#pragma once
// A mapped physical range (register or ROM aperture, ACPI table). Device registers have side
// effects, so every access goes through the view; nobody holds a raw pointer into it.
// Accesses outside [0, Size()) read as all ones and writes there are dropped.
#include <cstdint>
#include <cstddef>
#include <memory>

namespace platform {

class MemoryView {
 public:
  virtual ~MemoryView() = default;
  virtual uint64_t Size() const = 0;
  virtual uint8_t Read8(uint64_t offset) = 0;
  virtual uint16_t Read16(uint64_t offset) = 0;
  virtual uint32_t Read32(uint64_t offset) = 0;
  virtual void Write8(uint64_t offset, uint8_t value) = 0;
  virtual void Write16(uint64_t offset, uint16_t value) = 0;
  virtual void Write32(uint64_t offset, uint32_t value) = 0;
  // Byte-wise copies; bytes outside the view read as 0xFF / are dropped.
  virtual void ReadBlock(uint64_t offset, uint8_t* dst, size_t length) = 0;
  virtual void WriteBlock(uint64_t offset, const uint8_t* src, size_t length) = 0;
};

// Turns the view address that the driver's map request handed back into a view object.
class ApertureMapper {
 public:
  virtual ~ApertureMapper() = default;
  // nullptr when the address is 0 or unknown.
  virtual std::shared_ptr<MemoryView> View(uint64_t viewAddress, uint64_t length) = 0;
};

}  // namespace platform
