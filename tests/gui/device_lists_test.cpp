// Device-ID lists (edges of each range, the notice mask, the list sizes) and the power rule.
#include "gui/device_lists.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceLists, PowerCheckedIds) {
  int count = 0;
  for (unsigned id = 0; id <= 0xFFFF; ++id) count += gui::IsPowerCheckedDeviceId(uint16_t(id));
  EXPECT_EQ(count, 164);
  for (uint16_t id : {0x3150, 0x3157, 0x4A4E, 0x5648, 0x5653, 0x71F8, 0x71FD})
    EXPECT_TRUE(gui::IsPowerCheckedDeviceId(id)) << std::hex << id;
  for (uint16_t id : {0x314F, 0x3158, 0x4A4F, 0x5654, 0x71FE, 0x7100, 0x0000})
    EXPECT_FALSE(gui::IsPowerCheckedDeviceId(id)) << std::hex << id;
}

TEST(DeviceLists, NoticeIds) {
  const uint16_t list[] = {0x7140, 0x7142, 0x7144, 0x7145, 0x7146, 0x7148, 0x7149,
                           0x714A, 0x714E, 0x7152, 0x7160, 0x7162, 0x7164, 0x7165,
                           0x7166, 0x7168, 0x7169, 0x716A, 0x716E, 0x7172};
  int count = 0;
  for (unsigned id = 0; id <= 0xFFFF; ++id) count += gui::IsNoticeDeviceListId(uint16_t(id));
  EXPECT_EQ(count, 20);
  for (uint16_t id : list) EXPECT_TRUE(gui::IsNoticeDeviceListId(id)) << std::hex << id;
  // 0x7173 is bit 51, just past the 51 bits the mask covers; 0x713F lies below it.
  for (uint16_t id : {0x7141, 0x7173, 0x713F, 0x7180})
    EXPECT_FALSE(gui::IsNoticeDeviceListId(id)) << std::hex << id;

  EXPECT_TRUE(gui::IsNoticeDeviceRangeId(0x71C0));
  EXPECT_TRUE(gui::IsNoticeDeviceRangeId(0x71FF));
  EXPECT_FALSE(gui::IsNoticeDeviceRangeId(0x71BF));
  EXPECT_FALSE(gui::IsNoticeDeviceRangeId(0x7200));
}

TEST(DeviceLists, PowerRule) {
  struct Case {
    const char* name;
    gui::PowerReading reading;
    bool generalRetry, strictRetry;
  } cases[] = {
      {"notebook on mains, charged", {1, 1, 80}, false, false},
      {"desktop without battery", {1, 128, 255}, false, true},
      {"battery state unknown", {1, 255, 255}, false, true},
      {"AC unknown, charged", {255, 1, 90}, false, false},
      {"on battery", {0, 1, 90}, true, true},
      {"charge 34", {1, 1, 34}, true, true},
      {"charge 35", {1, 1, 35}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gui::PowerNeedsRetry(c.reading, false), c.generalRetry) << c.name;
    EXPECT_EQ(gui::PowerNeedsRetry(c.reading, true), c.strictRetry) << c.name;
  }
  EXPECT_TRUE(gui::StrictPowerCheckAtStart(2, true));
  EXPECT_FALSE(gui::StrictPowerCheckAtProgram(2, true));
  EXPECT_TRUE(gui::StrictPowerCheckAtProgram(1, true));
  EXPECT_FALSE(gui::StrictPowerCheckAtStart(1, false));
  EXPECT_FALSE(gui::StrictPowerCheckAtStart(0, true));
}

}  // namespace
