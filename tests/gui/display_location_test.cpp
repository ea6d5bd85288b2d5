// Display-device texts and the location text of a device entry, well-formed and malformed.
#include "gui/display_location.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayLocation, DeviceTexts) {
  EXPECT_EQ(gui::VideoIdOfDeviceKey(
                "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{1A2B-3C}\\0000"),
            "{1A2B-3C}");
  EXPECT_EQ(gui::VideoIdOfDeviceKey("\\Registry\\Video\\{1A2B-3C"), std::nullopt);  // no "}"
  EXPECT_EQ(gui::VideoIdOfDeviceKey("\\Registry\\Video\\0000"), std::nullopt);
  EXPECT_EQ(gui::VideoIdOfDeviceKey("}{x}"), "{x}");

  EXPECT_TRUE(gui::IsDisplayDeviceName("\\\\.\\DISPLAY1"));
  EXPECT_TRUE(gui::IsDisplayDeviceName("\\\\.\\DISPLAY12"));
  EXPECT_FALSE(gui::IsDisplayDeviceName("\\\\.\\DISPLAYV1"));
  EXPECT_FALSE(gui::IsDisplayDeviceName("\\\\.\\display1"));
  EXPECT_FALSE(gui::IsDisplayDeviceName("\\\\.\\DISPLAY1\\Monitor0"));

  EXPECT_EQ(gui::EnumPciKeyOfDeviceId("PCI\\VEN_1002&DEV_7142&SUBSYS_00001002&REV_00"),
            "SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_1002&DEV_7142&SUBSYS_00001002&REV_00");
  EXPECT_EQ(gui::EnumPciKeyOfDeviceId("VEN_1002"), std::nullopt);
}

TEST(DisplayLocation, LocationInformation) {
  using L = gui::PciLocation;
  struct Case {
    const char* text;
    std::optional<L> expected;
  } cases[] = {
      {"PCI bus 1, device 0, function 0", L{1, 0, 0}},
      {"PCI bus 255, device 31, function 7", L{255, 31, 7}},
      {"@system32\\drivers\\pci.sys,#65536;PCI bus %1, device %2, function %3;(3,0,1)", L{3, 0, 1}},
      {"(2, 5, 1)", L{2, 5, 1}},
      // Malformed: the entry is skipped, the search goes on.
      {"(3,0,1", std::nullopt},  // no ")"
      {"(3,0)", std::nullopt},   // a separator short
      {"(3;0;1)", std::nullopt},
      {"(,0,1)", std::nullopt},  // a number missing
      {"PCI bus 1, device 0", std::nullopt},
      {"", std::nullopt},
      // Numbers over 255 would wrap into another adapter's location.
      {"PCI bus 257, device 0, function 0", std::nullopt},
      {"(256,0,0)", std::nullopt},
      {"PCI bus 99999999999999999999, device 0, function 0", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gui::ParseLocationInformation(c.text), c.expected) << c.text;
  EXPECT_EQ((L{1, 3, 2}).DevFn(), 0x1A);
}

}  // namespace
