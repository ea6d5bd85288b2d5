// The program flow's tables: check and result strings per OEM mode, the step table of the
// engine's caller, the error texts and the OEM part-number check.
#include "gui/program_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ProgramTables, CheckRun) {
  const std::pair<int, int> table[] = {{2, 33},  {3, 32},  {4, 26},  {7, 34},  {10, 35},
                                       {16, 36}, {18, 37}, {20, 38}, {22, 39}, {24, 24},
                                       {26, 40}, {0, 23},  {11, 23}, {34, 23}, {35, 23}};
  for (auto [code, id] : table) EXPECT_EQ(gui::CheckRunStringId(code), id) << code;

  EXPECT_EQ(gui::OemCheckRunStringId(4, 1), 4);
  EXPECT_EQ(gui::OemCheckRunStringId(4, 2), 4);
  EXPECT_EQ(gui::OemCheckRunStringId(20, 1), 3);
  EXPECT_EQ(gui::OemCheckRunStringId(20, 2), 108);
  EXPECT_EQ(gui::OemRefusalStringId(2), 108);
}

TEST(ProgramTables, Result) {
  struct Case {
    int code;
    int mode0, mode1, mode2;
    bool emptyBoxInMode2;
  } cases[] = {
      {0, 22, 22, 22, false},   {2, 33, 33, 33, false},  {3, 32, 32, 32, false},
      {4, 26, 4, 4, false},     {7, 34, 34, 34, false},  {10, 35, 35, 35, false},
      {16, 36, 3, 108, false},  {18, 37, 3, 108, false}, {20, 38, 3, 108, false},
      {22, 39, 3, 108, true},   {24, 24, 3, 108, false}, {26, 40, 40, 40, false},
      {34, 1089, 3, 108, true},
  };
  for (const Case& c : cases) {
    const int expected[] = {c.mode0, c.mode1, c.mode2};
    for (int mode = 0; mode <= 2; ++mode) {
      const gui::ResultMessage m = gui::ResultMessageFor(c.code, mode, "left text");
      EXPECT_EQ(m.stringId, expected[mode]) << c.code << " in mode " << mode;
      EXPECT_EQ(m.emptyBoxFirst, mode == 2 && c.emptyBoxInMode2) << c.code << " in mode " << mode;
    }
  }
  // Codes the table does not name show the run's text; an empty text shows "Fail" rather than
  // an empty box or an earlier run's text.
  EXPECT_EQ(gui::ResultMessageFor(11, 0, "Write fail at 01000\n").stringId, 0);
  EXPECT_EQ(gui::ResultMessageFor(11, 0, "").stringId, 40);
  EXPECT_EQ(gui::ResultMessageFor(35, 2, "").stringId, 40);

  for (int code = 0; code < 40; ++code) {
    const bool ends =
        code == 4 || code == 18 || code == 20 || code == 22 || code == 24 || code == 34;
    EXPECT_EQ(gui::ResultEndsOemRun(code), ends) << code;
    EXPECT_EQ(gui::RunLeavesRomOpen(code), code == 5 || code == 11) << code;
  }
}

TEST(ProgramTables, Steps) {
  using A = gui::StepAction;
  struct Case {
    int code;
    bool checkOnly;
    A action;
    const char* message;
  } cases[] = {
      {0, false, A::kReturn, "Your VBIOS was programmed successfully."},
      {5, true, A::kReturn, nullptr},
      {5, false, A::kContinue, nullptr},
      {7, false, A::kReturn, "ROM not erased\n"},
      {8, false, A::kContinue, nullptr},
      {16, false, A::kContinue, nullptr},
      {17, false, A::kContinue, nullptr},
      {18, false, A::kReturn, "Mem setting mismatched\n"},
      {19, false, A::kContinue, nullptr},
      {20, true, A::kReturn, "SSID mismatched\n"},
      {21, false, A::kContinue, nullptr},
      {22, false, A::kReturn, "P/N mismatched\n"},
      {23, false, A::kContinue, nullptr},
      {24, false, A::kReturn, "Invalid PC BIOS image\n"},
      {26, false, A::kReturn, nullptr},
      {33, false, A::kContinue, nullptr},
      {34, false, A::kReturn, nullptr},
      {4, false, A::kLeaveLoop, nullptr},
      {11, false, A::kLeaveLoop, nullptr},
      {35, false, A::kLeaveLoop, nullptr},
      {0x7FFFFFFF, false, A::kLeaveLoop, nullptr},
  };
  for (const Case& c : cases) {
    const gui::ProgramStep s = gui::ProgramStepFor(c.code, c.checkOnly);
    EXPECT_EQ(s.action, c.action) << c.code;
    EXPECT_STREQ(s.message, c.message) << c.code;
  }
  EXPECT_STREQ(gui::ProgramStepFor(5, false).stepText, gui::kStepTextErasing);
  EXPECT_TRUE(gui::ProgramStepFor(5, false).eraseMessage);
  EXPECT_STREQ(gui::ProgramStepFor(8, false).stepText, gui::kStepTextProgramming);
  EXPECT_TRUE(gui::ProgramStepFor(20, false).printSsids);
  EXPECT_TRUE(gui::ProgramStepFor(21, false).printSsids);
  EXPECT_TRUE(gui::ProgramStepFor(22, false).printPartNumbers);
  EXPECT_TRUE(gui::ProgramStepFor(23, false).printPartNumbers);
  EXPECT_TRUE(gui::ProgramStepFor(26, false).flashErrorMessage);
  EXPECT_STREQ(gui::ProgramStepFor(34, false).printLine,
               "BIOS authentication signature mismatched\n");
  EXPECT_STREQ(gui::LeftLoopMessage(4), "ROM already programmed");
  EXPECT_EQ(gui::LeftLoopMessage(11), nullptr);

  EXPECT_EQ(gui::EraseStepMessage("M25P10", false), "Flash type: M25P10\n");
  EXPECT_EQ(gui::EraseStepMessage("M25P10", true), "Flash type: M25P10\nPreserve ROM settings\n");
}

TEST(ProgramTables, FlashErrors) {
  const std::pair<unsigned, const char*> table[] = {
      {5, "ASIC not idle after write enable\n"},
      {6, "ROM not idle after write enable\n"},
      {7, "Write enable not set\n"},
      {8, "ASIC not idle after write disable\n"},
      {9, "ROM not idle after write disable\n"},
      {10, "Write enable not reset\n"},
      {11, "ASIC not idle after write at 01F00\n"},
      {12, "ROM not idle after write at 01F00\n"},
      {13, "Write fail at 01F00\n"},
  };
  for (auto [error, text] : table) {
    EXPECT_EQ(gui::FlashErrorMessage(error, 0x1F00), text) << error;
    EXPECT_EQ(gui::IdChangeFlashErrorMessage(error, 0x1F00), text) << error;
  }
  EXPECT_EQ(gui::FlashErrorMessage(4, 0), "");
  EXPECT_EQ(gui::IdChangeFlashErrorMessage(4, 0), "Write fail\n");
  EXPECT_EQ(gui::FlashErrorMessage(13, 0x123456), "Write fail at 123456\n");
}

TEST(ProgramTables, IdChangeSteps) {
  using A = gui::StepAction;
  EXPECT_EQ(gui::IdChangeStepFor(5, true).action, A::kContinue);
  EXPECT_TRUE(gui::IdChangeStepFor(5, true).printIds);
  EXPECT_FALSE(gui::IdChangeStepFor(5, true).closeAccess);
  EXPECT_EQ(gui::IdChangeStepFor(8, true).action, A::kContinue);
  for (int code : {0, 7, 24, 26, 27, 35}) {
    EXPECT_EQ(gui::IdChangeStepFor(code, true).action, A::kReturn) << code;
    EXPECT_TRUE(gui::IdChangeStepFor(code, true).closeAccess) << code;
  }
  EXPECT_TRUE(gui::IdChangeStepFor(0, true).printProgress);
  EXPECT_TRUE(gui::IdChangeStepFor(26, true).printProgress);
  EXPECT_TRUE(gui::IdChangeStepFor(26, true).flashErrorMessage);
  EXPECT_STREQ(gui::IdChangeStepFor(7, true).printLine, "ROM not erased\n");
  EXPECT_STREQ(gui::IdChangeStepFor(24, true).printLine, "ROM ssid not found\n");
  EXPECT_STREQ(gui::IdChangeStepFor(24, false).printLine, "Invalid PC BIOS image\n");
}

TEST(ProgramTables, PartNumberCheck) {
  struct Case {
    const char* name;
    const char* rom;
    const char* image;
    bool refuses;
  } cases[] = {
      // Nothing has read the ROM's part number yet: the first Program must not always refuse.
      {"ROM part number still empty", "", "113-B1234-100", false},
      {"equal", "113-B1234-100", "113-B1234-100", false},
      {"equal in the first 10", "113-B1234-100", "113-B1234-999", false},
      {"differs in the first 10", "113-B1234-100", "113-B1299-100", true},
      {"image shorter", "113-B1234-100", "113-B", true},
      {"image empty", "113-B1234-100", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gui::PartNumberCheckRefuses(c.rom, c.image), c.refuses) << c.name;

  // Bytes after a terminator never decide: the fields are compared as texts.
  char rom[64] = {};
  char image[64] = {};
  std::strcpy(rom, "113-B");
  std::strcpy(image, "113-B");
  std::memcpy(rom + 6, "AAAA", 4);
  std::memcpy(image + 6, "BBBB", 4);
  EXPECT_FALSE(gui::PartNumberCheckRefuses(rom, image));
}

TEST(ProgramTables, PcieFlashRegisters) {
  const gui::PcieFlashRegisters r =
      gui::PcieFlashRegistersFrom({0x00000001, 0x2, 0xFFFFFFFF, 0xFFFF});
  EXPECT_EQ(r.pll13, 0x7EFF8001u);
  EXPECT_EQ(r.pll30, 0x1E002u);
  EXPECT_EQ(r.pll53, 0xFFFEFFFFu);
  EXPECT_EQ(r.configWord68, 0xFFFC);
}

}  // namespace
