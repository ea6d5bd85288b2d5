#pragma once
// The rules of the main page's adapter rows: which row is selected, which buttons exist, how
// much of a ROM is read at start, and the texts of a row.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gui {

// The page has three adapter buttons; later adapters get no button.
constexpr std::uint8_t kAdapterButtons = 3;
constexpr int kFirstAdapterButton = 1002;  // IDC_CARD0
constexpr int kFirstMarkerId = 17;         // marker static of row n: 17 + n
constexpr int kRowPitch = 25;              // pixels between rows

// The ASIC revision column's text before GetAsicRevisionName writes it.
constexpr char kAsicRevisionPreset[] = "  N/A   ";

// The row selected at start: the index of the adapter found at the display adapter's
// location (the scan index), 0 when none is there, and 2 when that index is 3 or more (its
// button is the third).
std::uint8_t ButtonRowFor(std::uint8_t scanIndex);

// Whether button n (0, 1, 2) answers: 1 needs two adapters, 2 needs three.
bool RowSelectable(std::uint8_t n, std::uint8_t adapterCount);

// "Unsupported ROM type": the flash name "No ROM" in any letter case.
bool IsNoRomFlashName(std::string_view flashName);

// A bridge adapter: the ASIC name contains "Marrow".
bool IsBridgeAsicName(std::string_view asicName);

// Bytes of an adapter's ROM read at start: 256 for ASIC class 6, else the BIOS size, at most
// the 128 KB of the row's buffer (0 stays 0: "Error reading from ROM").
constexpr std::size_t kRomImageBytes = 0x20000;
constexpr std::uint32_t kCaptureChipClass = 6;
std::uint64_t RomBytesReadAtStart(std::uint32_t asicClass, std::uint64_t biosSize);

// The device ID column: "0x%x".
std::string DeviceIdText(std::uint16_t deviceId);

}  // namespace gui
