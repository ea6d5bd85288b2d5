#include "updater/batch_texts.h"

#include <gtest/gtest.h>

namespace {

using namespace updater;

TEST(BatchTexts, ToolDriverBatchByteForByte) {
  EXPECT_EQ(ToolDriverBatch("C:\\Tools\\Update\\"),
            "C:\r\ncd C:\\Tools\\Update\\\r\n"
            "devcon64.exe install vexatools.inf *VEXATOOLSDEV >> VexaToolOutPut.txt");
}

TEST(BatchTexts, FlashBatchByteForByteWithABlankInTheDirectory) {
  EXPECT_EQ(FlashBatch("C:\\My Tools\\", "ABC123.rom"),
            "C:\r\ncd C:\\My Tools\\\r\n"
            "romforge -unlockrom 0 \r\n"
            " romforge -p 0 ABC123.rom >> ZuqFlash.txt -f\r\n"
            "romforge -lockrom 0 \r\n");
}

TEST(BatchTexts, InterpreterCommandLineQuotesOnlyASpacedPath) {
  EXPECT_EQ(InterpreterCommandLine("C:\\My Tools\\ZuqFlash.bat"),
            "\"cmd.exe\"/a /c\"C:\\My Tools\\ZuqFlash.bat\"");
  EXPECT_EQ(InterpreterCommandLine("C:\\Tools\\ZuqFlash.bat"),
            "\"cmd.exe\"/a /cC:\\Tools\\ZuqFlash.bat");
  // The interpreter strips one pair of quotes from a path with one of its special characters.
  for (const char* path :
       {"C:\\Program Files (x86)\\Vendor Tools\\ZuqFlash.bat", "C:\\Tools(x86)\\ZuqFlash.bat",
        "C:\\a b@c\\ZuqFlash.bat", "C:\\a,b\\ZuqFlash.bat", "C:\\a;b=c\\ZuqFlash.bat"})
    EXPECT_EQ(InterpreterCommandLine(path), "\"cmd.exe\"/a /c\"\"" + std::string(path) + "\"\"")
        << path;
}

TEST(BatchTexts, TextBeforeToken) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"C:\\Tools\\", "C:"},
      {"C:  \\Tools\\", "C:"},
      {"\\\\server\\share\\", "Unknown"},
      {"NoBackslash", "NULL"},
      {"", "NULL"},
      {"   \\x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextBeforeToken(c.text, "\\"), c.expected) << c.text;
}

TEST(BatchTexts, QuoteIfSpaced) {
  EXPECT_EQ(QuoteIfSpaced("C:\\a b\\x.bat"), "\"C:\\a b\\x.bat\"");
  EXPECT_EQ(QuoteIfSpaced("C:\\ab\\x.bat"), "C:\\ab\\x.bat");
  EXPECT_EQ(QuoteIfSpaced(""), "");
}

TEST(BatchTexts, DirectoryOfPath) {
  EXPECT_EQ(DirectoryOfPath("C:\\Tools\\Update\\Quillon.exe"), "C:\\Tools\\Update\\");
  EXPECT_EQ(DirectoryOfPath("Quillon.exe"), "");
}

TEST(BatchTexts, OnlyHarmlessDirectoriesAndPartNumbersGoIntoABatch) {
  struct Case {
    const char* directory;
    bool safe;
  } directories[] = {
      {"C:\\Tools\\Update\\", true},
      {"d:\\My Tools\\v1.2_x-y\\", true},
      {"\\\\server\\share\\", false},
      {"C:Tools\\", false},
      {"1:\\x\\", false},
      {"C:\\a&b\\", false},
      {"C:\\a|b\\", false},
      {"C:\\a>b\\", false},
      {"C:\\a<b\\", false},
      {"C:\\a^b\\", false},
      {"C:\\%PATH%\\", false},
      {"C:\\a(1)\\", true},
      {"C:\\Program Files (x86)\\Vendor Tools\\", true},
      {"C:\\a)b (c\\", true},
      {"C:\\a!b\\", false},
      {"C:\\a\"b\\", false},
      {"C:\\a\r\nb\\", false},
      {"C:\\a\x7F\\", false},
      {"C:\\J\xFCrgen\\", true},
      {"C:\\J\xFCrgen & Co\\", false},
      {"", false},
  };
  for (const auto& c : directories)
    EXPECT_EQ(IsBatchSafeDirectory(c.directory, c.directory, true), c.safe) << c.directory;
  struct PartCase {
    const char* number;
    bool safe;
  } numbers[] = {
      {"ABC123", true}, {"113-V3010_1.0-x", true},
      {"", false},      {"A&B", false},
      {"A B", false},   {"..\\x", false},
      {"A%B%", false},  {"A\r\nB", false},
      {"A>B", false},   {"A/B", false},
  };
  for (const auto& c : numbers) EXPECT_EQ(IsBatchSafePartNumber(c.number), c.safe) << c.number;
}

// A directory goes into a batch only when its characters come through the conversion into the
// system's code page and the interpreter reads the written bytes as the same characters.
TEST(BatchTexts, DirectoryMustSurviveTheWayIntoTheInterpreter) {
  struct Case {
    const char* directory;
    const char* written;
    bool readsAlike;
    bool safe;
  } cases[] = {
      {"C:\\J\xFCrgen\\", "C:\\J\xFCrgen\\", true, true},
      {"C:\\J\xFCrgen\\", "C:\\J?rgen\\", true, false},
      {"C:\\J\xFCrgen\\", "C:\\J\xFCrgen\\", false, false},
      {"C:\\Program Files (x86)\\T\xE9l\xE9\\", "C:\\Program Files (x86)\\T\xE9l\xE9\\", true,
       true},
      {"C:\\J\xFCrgen\\", "C:\\J\xFCrgen", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsBatchSafeDirectory(c.directory, c.written, c.readsAlike), c.safe)
        << c.directory << " written as " << c.written;
}

}  // namespace
