// Info page fields: ID fields (strict), the "0x%x" fields and the file check's bounds.
#include "gui/info_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InfoFields, IdField) {
  struct Case {
    const char* text;
    std::optional<uint16_t> expected;
  } cases[] = {
      {"1002", 0x1002},
      {"0x1002", 0x1002},
      {"0XaBcD", 0xABCD},
      {"f", 0xF},
      {" 12 ", 0x12},
      // Refused: the ROM would otherwise be written with a value nobody typed.
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"12345", std::nullopt},
      {"0x12345", std::nullopt},
      {"12g4", std::nullopt},
      {"-1", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(gui::ParseIdField(c.text), c.expected) << c.text;
  EXPECT_EQ(gui::SubsystemDword(0x0B12, 0x1002), 0x0B121002u);
}

TEST(InfoFields, HexPrefixedField) {
  struct Case {
    std::string text;
    std::optional<uint32_t> expected;
  } cases[] = {
      {"0x1fe00", 0x1FE00},    {"0xFFFFFFFF", 0xFFFFFFFF},
      {"0x12 trailing", 0x12}, {"0x0x12", 0x12},
      {"1fe00", std::nullopt},  // without the prefix the scan fails
      {"0X12", std::nullopt},  {"0x", std::nullopt},
      {"0xg", std::nullopt},   {"0x100000000", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(gui::ParseHexPrefixed(c.text, 255), c.expected) << c.text;
  // Only the first characters of the field count.
  EXPECT_EQ(gui::ParseHexPrefixed("0x" + std::string(70, '0') + "1", 63), 0u);

  EXPECT_EQ(gui::FileCheckBytes(0x30000, 0x20000), 0x20000u);
  EXPECT_EQ(gui::FileCheckBytes(0x100, 0x20000), 0x100u);
  EXPECT_TRUE(gui::FileChecksumMatches(0x1234, 0xABCD1234));
  EXPECT_TRUE(gui::FileChecksumMatches(0, 0x10000));  // zero bytes pass only a 0 low half
  EXPECT_FALSE(gui::FileChecksumMatches(0, 1));
}

}  // namespace
