#pragma once
// The variable-length integers of the chip-firmware header: 1 to 3 bytes of 7 data bits each,
// bit 7 set when another byte follows. Values fit in 16 bits.
#include <cstddef>
#include <cstdint>

// The value, or 0 after an overflow (which is reported). A continuation byte beyond the buffer
// counts as an overflow.
std::uint32_t DecodeVarInt(const std::uint8_t* bytes, std::size_t length);
// The integer's length 1 to 3, or 0 after an overflow (reported).
std::uint32_t VarIntLength(const std::uint8_t* bytes, std::size_t length);
// Prints the overflow message to standard output.
void ReportVarIntOverflow();
