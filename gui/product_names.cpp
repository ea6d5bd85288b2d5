// Adapter display names: the built-in product table and the fallbacks around it.
#include "gui/product_names.h"

#include <cstring>
#include <iterator>

namespace gui {
namespace {

// One older generation of the maker's adapters, by chip family and device ID.
constexpr ProductNameRow kProductNames[] = {
    {"Ardent", 0x6600, "Zuq Tessar Vela 8670M"},    {"Ardent", 0x6601, "Zuq Tessar Vela 8730M"},
    {"Ardent", 0x6602, "Zuq Tessar Vela 8500M"},    {"Ardent", 0x6603, "Zuq Tessar Vela 8570M"},
    {"Ardent", 0x6606, "Zuq Tessar Vela 8600 OEM"}, {"Ardent", 0x6607, "Zuq Tessar Vela 8500 OEM"},
    {"Ardent", 0x6610, "Zuq Tessar Vela 7700 OEM"}, {"Ardent", 0x6611, "Zuq Tessar Vela 7500 OEM"},
    {"Ardent", 0x6613, "Zuq Tessar Vela 7700 Pro"}, {"Ardent", 0x6620, "Zuq Tessar Vela 7850M"},
    {"Ardent", 0x6621, "Zuq Tessar Vela 7800M"},    {"Ardent", 0x6623, "Zuq Tessar Vela 7830M"},
    {"Ardent", 0x6631, "Zuq Tessar Vela 7750M"},    {"Ardent", 0x6660, "Zuq Tessar Vela 7680M"},
    {"Ardent", 0x6663, "Zuq Tessar Vela 7570M"},    {"Ardent", 0x6664, "Zuq Tessar Vela 7530M"},
    {"Ardent", 0x6665, "Zuq Tessar Vela 7520M"},    {"Ardent", 0x6667, "Zuq Tessar Vela 7510M"},
    {"Ardent", 0x666F, "Zuq Tessar Vela 7650E"},    {"Ardent", 0x6704, "Zuq Tessar Vela 9300 Pro"},
    {"Ardent", 0x6707, "Zuq Tessar Vela 9300"},     {"Ardent", 0x6718, "Zuq Tessar Vela 9550"},
    {"Ardent", 0x6719, "Zuq Tessar Vela 9550 Duo"}, {"Ardent", 0x671C, "Zuq Tessar Vela 9450"},
    {"Ardent", 0x671D, "Zuq Tessar Vela 9450 Duo"}, {"Ardent", 0x671F, "Zuq Tessar Vela 9400"},
    {"Ardent", 0x6720, "Zuq Tessar Vela 9700"},     {"Ardent", 0x6738, "Zuq Tessar Vela 9350"},
};
static_assert(std::size(kProductNames) == 28);

constexpr std::size_t kFamilyCompared = 5;

}  // namespace

std::span<const ProductNameRow> ProductNameTable() {
  return kProductNames;
}

std::string ProductNameFor(std::string_view asicName, std::uint16_t deviceId) {
  const std::string name(asicName);
  for (const ProductNameRow& row : kProductNames)
    if (std::strncmp(row.family, name.c_str(), kFamilyCompared) == 0 && row.deviceId == deviceId)
      return row.displayName;
  return {};
}

std::string AdapterDisplayName(std::string_view displayDeviceName, std::string_view asicName,
                               std::uint16_t deviceId) {
  if (!displayDeviceName.empty()) return std::string(displayDeviceName);
  std::string name = ProductNameFor(asicName, deviceId);
  if (!name.empty()) return name;
  return kDisplayNameFallback + std::string(asicName);
}

std::string OemDisplayName(std::string_view graphicsMarketingName) {
  if (graphicsMarketingName.empty()) return "Zuq Graphics";
  std::string name(graphicsMarketingName);
  for (char& c : name)
    if (c == '_') c = ' ';
  return name;
}

}  // namespace gui
