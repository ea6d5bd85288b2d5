#pragma once
// Display names of adapter rows: the display device's own description, else a built-in
// product table of one older adapter generation, else "Zuq Tessar " + the ASIC family name.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gui {

struct ProductNameRow {
  const char* family;  // chip family name, compared on its first five characters
  std::uint16_t deviceId;
  const char* displayName;
};

// The 28 built-in rows.
std::span<const ProductNameRow> ProductNameTable();

// The first row whose family equals asicName in the first five characters (shorter names
// compare as whole texts, as strncmp does) and whose device ID matches; empty when none does.
std::string ProductNameFor(std::string_view asicName, std::uint16_t deviceId);

constexpr char kDisplayNameFallback[] = "Zuq Tessar ";

// The row's name: displayDeviceName when it is not empty (the description of the last display
// device found at the adapter's PCI location), else the product table, else
// "Zuq Tessar " + asicName.
std::string AdapterDisplayName(std::string_view displayDeviceName, std::string_view asicName,
                               std::uint16_t deviceId);

// The selected adapter's name in OEM modes 1 and 2: the marketing name with every "_" turned
// into a blank, or "Zuq Graphics" when it is empty.
std::string OemDisplayName(std::string_view graphicsMarketingName);

}  // namespace gui
