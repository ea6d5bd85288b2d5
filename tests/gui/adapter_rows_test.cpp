// Adapter rows: display names (display device, product table, fallback), the OEM name, the
// selected row, the buttons that answer and the ROM bytes read at start.
#include "gui/adapter_rows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gui/product_names.h"

namespace {

TEST(AdapterRows, DisplayNames) {
  ASSERT_EQ(gui::ProductNameTable().size(), 28u);
  const gui::ProductNameRow& first = gui::ProductNameTable()[0];
  std::set<std::pair<std::string, uint16_t>> keys;
  for (const gui::ProductNameRow& row : gui::ProductNameTable())
    EXPECT_TRUE(keys.insert({std::string(row.family).substr(0, 5), row.deviceId}).second)
        << "a row no lookup can reach: " << row.displayName;

  struct Case {
    const char* name;
    std::string displayDevice, asicName;
    uint16_t deviceId;
    std::string expected;
  } cases[] = {
      {"display device wins", "Desk Display", "Ardent 6600", first.deviceId, "Desk Display"},
      {"product table, family on five characters", "", "Ardent 6600", first.deviceId,
       first.displayName},
      {"only the first five compared", "", "Arden", first.deviceId, first.displayName},
      {"family differs", "", "Quarn 6640", first.deviceId, "Zuq Tessar Quarn 6640"},
      {"device differs", "", "Ardent 6600", 0x1234, "Zuq Tessar Ardent 6600"},
      {"short family name", "", "Ard", first.deviceId, "Zuq Tessar Ard"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gui::AdapterDisplayName(c.displayDevice, c.asicName, c.deviceId), c.expected)
        << c.name;

  EXPECT_EQ(gui::OemDisplayName("Zuq_Tessar__Vela"), "Zuq Tessar  Vela");
  EXPECT_EQ(gui::OemDisplayName(""), "Zuq Graphics");
}

TEST(AdapterRows, SelectionAndButtons) {
  EXPECT_EQ(gui::ButtonRowFor(0), 0);
  EXPECT_EQ(gui::ButtonRowFor(2), 2);
  EXPECT_EQ(gui::ButtonRowFor(3), 2);  // the display adapter found fourth: third button
  EXPECT_EQ(gui::ButtonRowFor(19), 2);

  struct Case {
    uint8_t button, adapters;
    bool answers;
  } cases[] = {{0, 1, true}, {1, 1, false}, {1, 2, true},  {2, 2, false},
               {2, 3, true}, {2, 20, true}, {3, 20, false}};
  for (const Case& c : cases)
    EXPECT_EQ(gui::RowSelectable(c.button, c.adapters), c.answers)
        << int(c.button) << " of " << int(c.adapters);
}

TEST(AdapterRows, RowTexts) {
  EXPECT_TRUE(gui::IsNoRomFlashName("No ROM"));
  EXPECT_TRUE(gui::IsNoRomFlashName("NO rom"));
  EXPECT_FALSE(gui::IsNoRomFlashName("No Flash"));
  EXPECT_FALSE(gui::IsNoRomFlashName("No ROM "));
  EXPECT_TRUE(gui::IsBridgeAsicName("Marrow Bridge"));
  EXPECT_FALSE(gui::IsBridgeAsicName("marrow"));
  EXPECT_EQ(gui::DeviceIdText(0x71C5), "0x71c5");
  EXPECT_EQ(gui::DeviceIdText(0), "0x0");  // a blank card's row

  EXPECT_EQ(gui::RomBytesReadAtStart(6, 0x40000), 256u);
  EXPECT_EQ(gui::RomBytesReadAtStart(5, 0x10000), 0x10000u);
  EXPECT_EQ(gui::RomBytesReadAtStart(5, 0x100000), 0x20000u);  // the row's 128 KB buffer
  EXPECT_EQ(gui::RomBytesReadAtStart(5, 0), 0u);
}

}  // namespace
