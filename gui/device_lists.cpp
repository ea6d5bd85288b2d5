// Device-ID lists of the dialog program as tables of inclusive ranges.
#include "gui/device_lists.h"

#include <iterator>

#include "hwaccess/hwaccess.h"

namespace gui {
namespace {

struct IdRange {
  std::uint16_t first, last;
};

// Notebook adapters: their machines must run on mains power with a charged battery before an
// OEM update touches the ROM.
constexpr IdRange kPowerChecked[] = {
    {0x3150, 0x3157}, {0x3170, 0x3177}, {0x4A4E, 0x4A4E}, {0x4A51, 0x4A52}, {0x4A6E, 0x4A6E},
    {0x4A71, 0x4A72}, {0x4C45, 0x4C46}, {0x4C4B, 0x4C4C}, {0x4C4E, 0x4C4E}, {0x4C53, 0x4C53},
    {0x4C59, 0x4C5A}, {0x4C64, 0x4C67}, {0x4C6C, 0x4C6F}, {0x4D45, 0x4D46}, {0x4D4B, 0x4D4C},
    {0x4E50, 0x4E57}, {0x4E70, 0x4E77}, {0x5460, 0x5467}, {0x5470, 0x5477}, {0x5648, 0x5653},
    {0x5668, 0x5673}, {0x5C40, 0x5C47}, {0x5C60, 0x5C67}, {0x5D48, 0x5D4B}, {0x7101, 0x7102},
    {0x7121, 0x7122}, {0x7144, 0x7145}, {0x7148, 0x714A}, {0x7164, 0x7165}, {0x7168, 0x716A},
    {0x71C4, 0x71C5}, {0x71C8, 0x71CD}, {0x71D4, 0x71D5}, {0x71D8, 0x71DD}, {0x71E4, 0x71E5},
    {0x71E8, 0x71ED}, {0x71F4, 0x71F5}, {0x71F8, 0x71FD},
};

// The notice list as a bit mask over device ID - 0x7140 (bits 0 to 50).
constexpr std::uint16_t kNoticeListBase = 0x7140;
constexpr std::uint64_t kNoticeListMask = 0x4477500044775ull;

bool InRanges(const IdRange* begin, const IdRange* end, std::uint16_t id) {
  for (const IdRange* r = begin; r != end; ++r)
    if (id >= r->first && id <= r->last) return true;
  return false;
}

std::uint16_t DeviceIdAt(std::uint8_t bus, std::uint8_t devfn) {
  std::uint16_t id = 0;
  PciConfigReadWord(bus, devfn, 2, &id);
  return id;
}

}  // namespace

bool IsPowerCheckedDeviceId(std::uint16_t deviceId) {
  return InRanges(std::begin(kPowerChecked), std::end(kPowerChecked), deviceId);
}

bool IsNoticeDeviceListId(std::uint16_t deviceId) {
  if (deviceId < kNoticeListBase) return false;
  const unsigned bit = deviceId - kNoticeListBase;
  return bit <= 50 && ((kNoticeListMask >> bit) & 1) != 0;
}

bool IsNoticeDeviceRangeId(std::uint16_t deviceId) {
  return deviceId >= 0x71C0 && deviceId <= 0x71FF;
}

bool IsPowerCheckedDevice(std::uint8_t bus, std::uint8_t devfn) {
  return IsPowerCheckedDeviceId(DeviceIdAt(bus, devfn));
}
bool IsNoticeDeviceList(std::uint8_t bus, std::uint8_t devfn) {
  return IsNoticeDeviceListId(DeviceIdAt(bus, devfn));
}
bool IsNoticeDeviceRange(std::uint8_t bus, std::uint8_t devfn) {
  return IsNoticeDeviceRangeId(DeviceIdAt(bus, devfn));
}

bool PowerNeedsRetry(const PowerReading& reading, bool strict) {
  const bool weak = reading.batteryLifePercent < 35 || reading.acLineStatus == 0;
  if (!strict) return weak;
  return weak || reading.batteryFlag == 128 || reading.batteryFlag == 255;
}

}  // namespace gui
