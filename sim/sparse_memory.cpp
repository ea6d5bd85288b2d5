#include "sim/sparse_memory.h"

namespace sim {

uint8_t SparseMemory::Read8(uint64_t offset) const {
  if (offset >= size_) return 0xFF;
  auto it = pages_.find(offset / kPage);
  return it == pages_.end() ? fill_ : (*it->second)[offset % kPage];
}

void SparseMemory::Write8(uint64_t offset, uint8_t value) {
  if (offset >= size_) return;
  auto& page = pages_[offset / kPage];
  if (!page) {
    page = std::make_unique<Page>();
    page->fill(fill_);
  }
  (*page)[offset % kPage] = value;
}

uint64_t SparseMemory::Read(uint64_t offset, unsigned width) const {
  uint64_t v = 0;
  for (unsigned i = 0; i < width && i < 8; ++i) v |= uint64_t(Read8(offset + i)) << (8 * i);
  return v;
}

void SparseMemory::Write(uint64_t offset, unsigned width, uint64_t value) {
  for (unsigned i = 0; i < width && i < 8; ++i) Write8(offset + i, uint8_t(value >> (8 * i)));
}

void SparseMemory::ReadBlock(uint64_t offset, uint8_t* dst, size_t length) const {
  for (size_t i = 0; i < length; ++i) dst[i] = Read8(offset + i);
}

void SparseMemory::WriteBlock(uint64_t offset, const uint8_t* src, size_t length) {
  for (size_t i = 0; i < length; ++i) Write8(offset + i, src[i]);
}

}  // namespace sim
