#include "flash/token_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using flash::StringTextStream;
using flash::TokenReader;

// What successive ReadToken calls give: the word, "<>" for a result of 0, and a trailing "$"
// when the call consumed a line end.
std::vector<std::string> Words(const std::string& text, const char* separators, int calls,
                               size_t capacity = TokenReader::kTokenCapacity) {
  TokenReader reader;
  reader.SetSeparators(separators);
  StringTextStream stream(text);
  std::vector<std::string> out;
  std::vector<char> buffer(capacity + 1, '#');
  for (int i = 0; i < calls; ++i) {
    size_t n = reader.ReadToken(stream, buffer.data(), capacity);
    std::string w = n ? std::string(buffer.data()) : "<>";
    if (n) {
      EXPECT_EQ(w.size(), n);
    }
    out.push_back(w + (reader.LineEnded() ? "$" : ""));
  }
  return out;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

struct Case {
  const char* name;
  std::string text;
  const char* separators;
  int calls;
  std::vector<std::string> expected;
};

TEST(TokenReader, ReadsWordsAsTheTableSays) {
  const std::string longWord(200, 'w');
  const Case cases[] = {
      {"separators", "ASIC(0x1002 0x6798)\n", "()", 4, {"ASIC", "0x1002", "0x6798", "<>$"}},
      {"quoted keeps blanks", "\"two words\" x\n", "", 3, {"two words", "x$", "<>$"}},
      {"unclosed quote ends at line end", "\"open quote\nnext\n", "", 2, {"open quote$", "next$"}},
      {"empty quoted word", "\"\" a\n", "", 2, {"<>", "a$"}},
      {"quote inside a word is plain", "ab\"cd\n", "", 1, {"ab\"cd$"}},
      {"blank line gives 0", "   \nB\n", "", 2, {"<>$", "B$"}},
      {"word at line end consumes it", "A\nB\n", "", 3, {"A$", "B$", "<>$"}},
      {"end of file", "last", "", 2, {"last$", "<>$"}},
      {"long word is cut and consumed",
       longWord + " next\n",
       "",
       2,
       {std::string(127, 'w'), "next$"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Words(c.text, c.separators, c.calls), c.expected);
    EXPECT_EQ(Words(WithCrLf(c.text), c.separators, c.calls), c.expected) << "CRLF";
  }
}

TEST(TokenReader, CapacityOneStoresNothingButReadsTheWord) {
  EXPECT_EQ(Words("abc def\n", "", 1, 1), std::vector<std::string>{"<>"});
  EXPECT_EQ(Words("abc def\n", "", 1, 0), std::vector<std::string>{"<>"});
}

TEST(TokenReader, HexNumbersStopAtAWordThatIsNotANumber) {
  struct HexCase {
    const char* text;
    std::vector<uint64_t> values;
    const char* next;  // the word read after the numbers, nullptr for none
  };
  const HexCase cases[] = {
      {"0x10 00 0x20\n", {0x10}, "0x20"},   // 00 is not a spelling of zero; it is lost
      {"0x10 0X0 0x20\n", {0x10}, "0x20"},  // nor is a capital X
      {"12G 0 0x00000000 ff\n", {0x12, 0, 0, 0xFF}, nullptr},
      {"0x000000000 7\n", {}, "7"},  // nine zeros
      {"123456789 1\n", {0xFFFFFFFF, 1}, nullptr},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.text);
    TokenReader reader;
    StringTextStream stream(c.text);
    uint64_t cells[8] = {};
    uint64_t* cursor = cells;
    int n = reader.ReadHexNumbers(&cursor, stream, 4);
    ASSERT_EQ(n, int(c.values.size()));
    EXPECT_EQ(cursor, cells + n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(cells[i], c.values[size_t(i)]);
    const char* next = reader.ReadTokenString(stream);
    if (c.next)
      EXPECT_STREQ(next, c.next);
    else
      EXPECT_EQ(next, nullptr);
  }
}

TEST(TokenReader, SkipBlankLinesLeavesTheNextLineUnread) {
  for (std::string text : {std::string("\n\n\nword\n"), WithCrLf("\n\n\nword\n")}) {
    StringTextStream stream(text);
    EXPECT_TRUE(flash::SkipBlankLines(stream));
    TokenReader reader;
    EXPECT_STREQ(reader.ReadTokenString(stream), "word");
    EXPECT_FALSE(flash::SkipBlankLines(stream));
  }
  StringTextStream blanks("  \n");
  EXPECT_TRUE(flash::SkipBlankLines(blanks));  // blanks are not line ends
}

TEST(TokenReader, ReadsFromAFile) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("one \"two three\"\r\nfour\n", file);
  std::rewind(file);
  flash::FileTextStream stream(file);
  TokenReader reader;
  EXPECT_STREQ(reader.ReadTokenString(stream), "one");
  EXPECT_STREQ(reader.ReadTokenString(stream), "two three");
  EXPECT_EQ(reader.ReadTokenString(stream), nullptr);  // the rest of the quoted line
  EXPECT_TRUE(reader.LineEnded());
  EXPECT_STREQ(reader.ReadTokenString(stream), "four");
  std::fclose(file);
}

}  // namespace
