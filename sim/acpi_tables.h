#pragma once
// Byte images of the ACPI structures the simulated firmware provides: the root pointer, the
// root tables and MCFG, with their lengths and checksums as firmware writes them.
#include <cstdint>
#include <string>
#include <vector>

namespace sim::acpi {

constexpr size_t kHeaderSize = 36;

// Byte sum modulo 256 of [offset, offset + length).
uint8_t Sum(const std::vector<uint8_t>& bytes, size_t offset, size_t length);
// A table of `length` bytes (at least the header) with signature, length, revision and OEM
// fields set; the checksum is set by Seal().
std::vector<uint8_t> Table(const std::string& signature, uint32_t length, uint8_t revision);
// Sets the checksum byte so that the whole table sums to 0.
void Seal(std::vector<uint8_t>& table);
std::vector<uint8_t> Mcfg(uint64_t ecamBase, uint8_t startBus, uint8_t endBus);
std::vector<uint8_t> Rsdt(const std::vector<uint32_t>& entries);
std::vector<uint8_t> Xsdt(const std::vector<uint64_t>& entries);
// Revision 0: 20 bytes; revision 2: 36 bytes with the extended checksum.
std::vector<uint8_t> Rsdp(uint8_t revision, uint32_t rsdt, uint64_t xsdt);

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v);
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v);
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v);
uint32_t Get32(const std::vector<uint8_t>& b, size_t at);

}  // namespace sim::acpi
