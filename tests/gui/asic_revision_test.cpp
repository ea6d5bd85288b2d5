// Revision labels: the table's rows, the fixed rows, the unchanged and the unknown cases.
#include "gui/asic_revision.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Label(uint16_t device, uint8_t revision, uint32_t strap) {
  char text[16] = "  N/A   ";
  gui::AsicRevisionNameFor(device, revision, strap, text);
  return text;
}

constexpr uint32_t Strap(unsigned field) {
  return field << 16;
}

TEST(AsicRevision, Table) {
  const std::string kKept = "  N/A   ";
  struct Case {
    uint16_t device;
    uint8_t revision;
    uint32_t strap;
    std::string expected;
  } cases[] = {
      {0x7100, 0x00, Strap(2), "A13"},
      {0x7100, 0x01, Strap(2), kKept},
      {0x7100, 0x80, Strap(2), kKept},
      {0x3154, 0x00, Strap(4), kKept},
      {0x3154, 0x80, Strap(4), "A22b"},
      {0x3150, 0x00, Strap(1), "A21"},
      {0x4151, 0x00, Strap(11), kKept},
      {0x4151, 0x00, Strap(12), "A13"},
      {0x4153, 0x37, Strap(9), "A13"},
      {0x515D, 0x80, Strap(15), "A11"},
      {0x5969, 0x01, 0, "A11"},
      {0x5B62, 0x00, Strap(0), kKept},
      {0x5B62, 0x00, Strap(1), "A22"},
      {0x5B62, 0x00, Strap(3), "A23"},
      {0x5B62, 0x00, Strap(4), "A22"},
      {0x4D57, 0x00, Strap(0), kKept},
      {0x4D10, 0x00, Strap(0), kKept},
      {0x1234, 0x00, Strap(0), "N/A"},
      {0x4A53, 0x00, Strap(0), "N/A"},
      {0x7123, 0x00, Strap(0), "N/A"},
      {0x0000, 0x00, Strap(0), "A11"},
      {0x0000, 0x00, Strap(1), "A12"},
      {0x0000, 0x00, Strap(2), "A13"},
      {0x0000, 0x01, Strap(0), kKept},
      {0x5960, 0x00, Strap(0), "A11"},
      {0x5960, 0x01, Strap(0), "A12"},
      {0x5960, 0x01, Strap(1), kKept},
      {0x5550, 0x80, Strap(1), "A12"},
      {0x5550, 0x00, Strap(0), "A11"},
      {0x5460, 0x00, Strap(4), "A12b"},
      {0x5464, 0x80, Strap(2), "A12a"},
      {0x4150, 0x00, Strap(12), "A13"},
      {0x4148, 0x00, Strap(2), "A11"},
      {0x7172, 0x00, Strap(0), "A11"},
      // Only bits 16-19 count.
      {0x7100, 0x00, 0xFFF1FFFF, "A12"},
      {0x7100, 0x00, 0x00010000, "A12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.device << " rev " << int(c.revision) << " strap " << c.strap);
    EXPECT_EQ(Label(c.device, c.revision, c.strap), c.expected);
  }
}

TEST(AsicRevision, SameInputsSameLabel) {
  EXPECT_EQ(Label(0x5B62, 0, Strap(3)), "A23");
  EXPECT_EQ(Label(0x4153, 0, 0), "A13");
  EXPECT_EQ(Label(0x5B62, 0, Strap(3)), "A23");
}

}  // namespace

#include "hwaccess/hwaccess.h"
#include "platform/services.h"
#include "sim/machine.h"

namespace {

TEST(AsicRevision, ReadsTheAdapterThenFailedReadsCountAsZero) {
  auto machine = sim::Machine::FromJson(R"({"devices": [{"kind": "endpoint", "bus": 2,
      "device": 0, "vendor": "0x1002", "device_id": "0x5B62", "revision": 0,
      "class": "0x030000"}]})");
  platform::ScopedServices services(machine->Services());
  ASSERT_EQ(OpenHardwareAccess(), 1);
  char text[16] = "  N/A   ";
  gui::GetAsicRevisionName(2, 0, 3u << 16, text);
  EXPECT_STREQ(text, "A23");
  // An empty slot reads all ones: an unknown device.
  gui::GetAsicRevisionName(5, 0, 2u << 16, text);
  EXPECT_STREQ(text, "N/A");
  // Without access both reads fail and give 0: device 0x0000 of row 3 with strap 2.
  CloseHardwareAccess();
  gui::GetAsicRevisionName(2, 0, 2u << 16, text);
  EXPECT_STREQ(text, "A13");
}

}  // namespace
