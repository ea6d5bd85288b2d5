#pragma once
// Byte storage for large, mostly untouched address ranges (RAM regions, BAR contents): pages
// appear on first write; untouched bytes read as the fill value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace sim {

class SparseMemory {
 public:
  explicit SparseMemory(uint64_t size, uint8_t fill = 0) : size_(size), fill_(fill) {}

  uint64_t Size() const { return size_; }
  // Offsets at or past Size() read as all ones and are not written.
  uint8_t Read8(uint64_t offset) const;
  void Write8(uint64_t offset, uint8_t value);
  // Little-endian, width 1 to 8.
  uint64_t Read(uint64_t offset, unsigned width) const;
  void Write(uint64_t offset, unsigned width, uint64_t value);
  void ReadBlock(uint64_t offset, uint8_t* dst, size_t length) const;
  void WriteBlock(uint64_t offset, const uint8_t* src, size_t length);

 private:
  static constexpr uint64_t kPage = 4096;
  using Page = std::array<uint8_t, kPage>;
  uint64_t size_;
  uint8_t fill_;
  std::unordered_map<uint64_t, std::unique_ptr<Page>> pages_;
};

}  // namespace sim
