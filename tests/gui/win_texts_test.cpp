// Texts by number from the program and its English library: cut to the caller's buffer, never
// past it; missing ids and modules give "".
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "gui/win/framework/strings.h"

namespace {

class Modules : public testing::Environment {
 public:
  void SetUp() override {
    const DWORD flags = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
    program = LoadLibraryExA(ROMFORGE_BUILD_DIR "/romforgeWin.exe", nullptr, flags);
    texts = LoadLibraryExA(ROMFORGE_BUILD_DIR "/ZuqBurnwellENU.dll", nullptr, flags);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(texts, nullptr);
  }
  static inline HMODULE program = nullptr, texts = nullptr;
};
const auto* const kModules = testing::AddGlobalTestEnvironment(new Modules);

TEST(Texts, CutToTheBufferNeverPastIt) {
  char buffer[24];
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(ui::LoadTextInto(Modules::texts, 27, buffer, 16), 15u);
  EXPECT_STREQ(buffer, "Harwick VBIOS f");
  for (size_t i = 16; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'X');
  EXPECT_EQ(ui::LoadText(Modules::texts, 29).substr(0, 4), "Some");
  EXPECT_NE(ui::LoadText(Modules::texts, 29).find("click \"Continue\", your"), std::string::npos);
  EXPECT_EQ(ui::LoadText(Modules::texts, 5000), "");
  EXPECT_EQ(ui::LoadText(nullptr, 1), "");
  // Ids only the program's own table has beside the library's.
  EXPECT_EQ(ui::LoadText(Modules::program, 101), "&About romforgeWin...");
  EXPECT_EQ(ui::LoadText(Modules::program, 1089), "Signature mismatch");
}

}  // namespace
