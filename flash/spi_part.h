#pragma once
// One SPI flash part as the SPI back-ends read it: the SPI_TYPE record joined with its command
// set. 80 bytes per row; the context holds at most kMaxSpiParts of them.
#include <cstddef>
#include <cstdint>

#include "flash/type_table.h"

namespace flash {

struct SpiCommandDescriptor {
  uint8_t opcode;
  uint8_t addressBytes;
  uint8_t dummyBytes;
};

struct SpiPartRow {
  const char* name;
  uint64_t size;
  uint64_t pageSize;
  uint64_t sectorSize;
  uint8_t id[3];  // maker, memory type, capacity; 0 = not compared
  uint8_t reserved0;
  SpiCommandDescriptor commands[kSpiCommandCount];
  uint8_t status[4];  // busy mask, busy value, write-enable-latch mask, its value
  uint8_t writeProtect[8];
  uint8_t reserved1[2];
};
static_assert(sizeof(SpiPartRow) == 80 || sizeof(void*) != 8, "part rows are 80 bytes");

constexpr size_t kSpiPartAreaBytes = 8192;
constexpr size_t kMaxSpiParts = kSpiPartAreaBytes / 80;  // whole rows of the area: 102

}  // namespace flash
