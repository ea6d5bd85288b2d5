/*
 * Carries ROM window accesses to an eight-bit chip whose lines may be permuted. Each access is
 * split into bytes, lowest offset first and least significant byte first; the offset goes through
 * ChipAddress and the value through ToChip or ToWindow. Those two undo each other only for a
 * permutation, so the constructor refuses other wirings.
 */
#include "sim/parallel/rom_socket.h"

#include <stdexcept>
#include <utility>

namespace sim {
namespace {

// N entries below N without a repeat must cover every line. The range test comes first because it
// guards the index into seen.
template <size_t N>
bool IsPermutation(const std::array<uint8_t, N>& lines) {
  std::array<bool, N> seen{};
  for (uint8_t l : lines) {
    if (l >= N || seen[l]) return false;
    seen[l] = true;
  }
  return true;
}

}  // namespace

ParallelWiring ParallelWiring::Swizzled() {
  ParallelWiring w;
  w.data = {0, 1, 2, 4, 5, 6, 7, 3};
  w.address = {1, 2, 3, 4, 5, 6, 7, 12, 14, 13, 0, 8, 15, 10, 11, 9};
  return w;
}

bool ParallelWiring::Valid() const {
  return IsPermutation(data) && IsPermutation(address);
}

bool ParallelWiring::IsStraight() const {
  for (size_t i = 0; i < data.size(); ++i)
    if (data[i] != i) return false;
  for (size_t i = 0; i < address.size(); ++i)
    if (address[i] != i) return false;
  return true;
}

// The low 16 bits are rebuilt line by line and the higher ones kept: swizzled, 0x10001 becomes
// 0x10002, since address[0] is 1.
uint32_t ParallelWiring::ChipAddress(uint64_t windowOffset) const {
  uint32_t a = uint32_t(windowOffset) & ~0xFFFFu;
  for (size_t k = 0; k < address.size(); ++k)
    if (windowOffset >> k & 1) a |= 1u << address[k];
  return a;
}

uint8_t ParallelWiring::ToChip(uint8_t windowByte) const {
  uint8_t v = 0;
  for (size_t j = 0; j < data.size(); ++j)
    if (windowByte >> j & 1) v = uint8_t(v | 1u << data[j]);
  return v;
}

// The inverse of ToChip: swizzled, window byte 0x08 is stored as 0x10, and 0x10 comes back as
// 0x08.
uint8_t ParallelWiring::ToWindow(uint8_t chipByte) const {
  uint8_t v = 0;
  for (size_t j = 0; j < data.size(); ++j)
    if (chipByte >> data[j] & 1) v = uint8_t(v | 1u << j);
  return v;
}

ParallelRomSocket::ParallelRomSocket(std::unique_ptr<ParallelFlashChip> chip, ParallelWiring wiring)
    : chip_(std::move(chip)), wiring_(wiring) {
  if (!chip_ || !wiring_.Valid())
    throw std::invalid_argument("ParallelRomSocket: needs a chip and permuted lines");
}

uint32_t ParallelRomSocket::WindowRead(uint64_t offset, unsigned width) {
  uint32_t v = 0;
  for (unsigned i = 0; i < width; ++i)
    v |= uint32_t(wiring_.ToWindow(chip_->Read(wiring_.ChipAddress(offset + i)))) << (8 * i);
  return v;
}

void ParallelRomSocket::WindowWrite(uint64_t offset, unsigned width, uint32_t value) {
  for (unsigned i = 0; i < width; ++i)
    chip_->Write(wiring_.ChipAddress(offset + i), wiring_.ToChip(uint8_t(value >> (8 * i))));
}

}  // namespace sim
