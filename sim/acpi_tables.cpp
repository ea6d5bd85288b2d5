#include "sim/acpi_tables.h"

#include <cstring>

namespace sim::acpi {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  for (int i = 0; i < 2; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + i]) << (8 * i);
  return v;
}

uint8_t Sum(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
  uint8_t s = 0;
  for (size_t i = offset; i < offset + length && i < bytes.size(); ++i) s = uint8_t(s + bytes[i]);
  return s;
}

std::vector<uint8_t> Table(const std::string& signature, uint32_t length, uint8_t revision) {
  std::vector<uint8_t> t(length < kHeaderSize ? kHeaderSize : length, 0);
  std::memcpy(t.data(), signature.data(), signature.size() < 4 ? signature.size() : 4);
  Put32(t, 4, uint32_t(t.size()));
  t[8] = revision;
  std::memcpy(t.data() + 10, "RFSIM ", 6);
  std::memcpy(t.data() + 16, "SIMPC   ", 8);
  Put32(t, 24, 1);
  std::memcpy(t.data() + 28, "RFSM", 4);
  Put32(t, 32, 1);
  return t;
}

void Seal(std::vector<uint8_t>& table) {
  table[9] = 0;
  table[9] = uint8_t(0x100 - Sum(table, 0, table.size()));
}

std::vector<uint8_t> Mcfg(uint64_t ecamBase, uint8_t startBus, uint8_t endBus) {
  std::vector<uint8_t> t = Table("MCFG", kHeaderSize + 8 + 16, 1);
  Put64(t, 44, ecamBase);
  Put16(t, 52, 0);  // segment group
  t[54] = startBus;
  t[55] = endBus;
  Seal(t);
  return t;
}

std::vector<uint8_t> Rsdt(const std::vector<uint32_t>& entries) {
  std::vector<uint8_t> t = Table("RSDT", uint32_t(kHeaderSize + 4 * entries.size()), 1);
  for (size_t i = 0; i < entries.size(); ++i) Put32(t, kHeaderSize + 4 * i, entries[i]);
  Seal(t);
  return t;
}

std::vector<uint8_t> Xsdt(const std::vector<uint64_t>& entries) {
  std::vector<uint8_t> t = Table("XSDT", uint32_t(kHeaderSize + 8 * entries.size()), 1);
  for (size_t i = 0; i < entries.size(); ++i) Put64(t, kHeaderSize + 8 * i, entries[i]);
  Seal(t);
  return t;
}

std::vector<uint8_t> Rsdp(uint8_t revision, uint32_t rsdt, uint64_t xsdt) {
  std::vector<uint8_t> p(revision >= 2 ? 36 : 20, 0);
  std::memcpy(p.data(), "RSD PTR ", 8);
  std::memcpy(p.data() + 9, "RFSIM ", 6);
  p[15] = revision;
  Put32(p, 16, rsdt);
  if (revision >= 2) {
    Put32(p, 20, 36);
    Put64(p, 24, xsdt);
  }
  p[8] = uint8_t(0x100 - Sum(p, 0, 20));
  if (revision >= 2) p[32] = uint8_t(0x100 - Sum(p, 0, 36));
  return p;
}

}  // namespace sim::acpi
