// The command line split into argument slots, and what does not fit is refused whole.
#include "gui/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Slots = std::vector<std::string>;

TEST(CommandLine, Slots) {
  struct Case {
    const char* line;
    Slots expected;
  } cases[] = {
      {"romforgeWin.exe -i", {"-i", "-i"}},
      {"\"C:\\Program Files\\romforgeWin.exe\" -p 0 a.rom", {"-p", "-p", "0", "a.rom"}},
      {"romforgeWin /f,x.rom\t-y\n", {"/f", "/f", "x.rom", "-y"}},
      {"romforgeWin.exe quiet", {}},
      {"", {}},
      // The program-name word is never taken apart, quoted or not, whatever it holds.
      {"\"C:\\VBIOS -new\\romforgeWin.exe\" -i", {"-i", "-i"}},
      {"\"C:\\Tools\\romforgeWin - Copy.exe\"", {}},
      {"\"C:\\Tools\\romforgeWin - Copy.exe\" -p 0 a.rom", {"-p", "-p", "0", "a.rom"}},
      {"C:\\\"VBIOS -new\"\\romforgeWin.exe", {}},
      {"C:\\Tools\\-romforgeWin.exe -i", {"-i", "-i"}},
      {"/x/romforgeWin.exe", {}},
      {" -i", {"-i", "-i"}},  // an empty program name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    gui::ParsedCommandLine parsed = gui::ParseCommandLine(c.line);
    EXPECT_FALSE(parsed.tooMany);
    EXPECT_EQ(parsed.slots, c.expected);
    EXPECT_EQ(parsed.count(), int(c.expected.size()));
  }
}

std::string WithArguments(int words) {
  std::string line = "romforgeWin.exe -p";
  for (int i = 1; i < words; ++i) line += " a";
  return line;
}

TEST(CommandLine, SixteenSlotsFitAndTheSeventeenthIsRefused) {
  gui::ParsedCommandLine ok = gui::ParseCommandLine(WithArguments(15));
  EXPECT_FALSE(ok.tooMany);
  EXPECT_EQ(ok.count(), 16);
  gui::ParsedCommandLine refused = gui::ParseCommandLine(WithArguments(16));
  EXPECT_TRUE(refused.tooMany);
  EXPECT_EQ(refused.count(), 0);
}

TEST(CommandLine, LongArgumentOrLineIsRefusedNotCut) {
  EXPECT_FALSE(gui::ParseCommandLine("x.exe -p " + std::string(240, 'f')).tooMany);
  EXPECT_TRUE(gui::ParseCommandLine("x.exe -p " + std::string(260, 'f')).tooMany);
  std::string line = "x.exe -p 0 " + std::string(200, 'f') + " " + std::string(50, 'g');
  EXPECT_EQ(line.size(), 262u);
  EXPECT_TRUE(gui::ParseCommandLine(line).tooMany);
  // Without a switch a long line is only the program's own path and stays harmless.
  EXPECT_FALSE(gui::ParseCommandLine(std::string(300, 'p')).tooMany);
}

TEST(CommandLine, ArgumentVectorEndsWithNull) {
  gui::ArgumentVector v(gui::ParseCommandLine("a.exe -p 0 b.rom"));
  ASSERT_EQ(v.argc(), 4);
  EXPECT_STREQ(v.argv()[0], "-p");
  EXPECT_STREQ(v.argv()[1], "-p");
  EXPECT_STREQ(v.argv()[3], "b.rom");
  EXPECT_EQ(v.argv()[4], nullptr);
}

}  // namespace
