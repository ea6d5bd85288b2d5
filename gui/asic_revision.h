#pragma once
// The silicon revision label of an adapter row ("A11", "A12b", ...), from its PCI device ID,
// its revision ID and a strap field the caller supplies.
#include <cstdint>

namespace gui {

// Writes the label into text (room for at least 9 characters with the terminator). When no
// rule gives a label, text keeps what the caller preset; an unknown device gets "N/A".
void GetAsicRevisionName(uint8_t bus, uint8_t devfn, uint32_t strap, char* text);

// The same rules on values already read.
void AsicRevisionNameFor(uint16_t deviceId, uint8_t revisionId, uint32_t strap, char* text);

}  // namespace gui
