#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/context.h"
#include "commands/table.h"

namespace fs = std::filesystem;
using flashcmd::CommandContext;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the body in a fresh working directory, since the error-ID file is written there.
struct InTempDir : ::testing::Test {
  fs::path old = fs::current_path();
  fs::path dir =
      fs::temp_directory_path() /
      ("romforge_out_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

TEST(AdapterNumber, AcceptsOneToThreeDigitsUpTo255) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"0", true, 0},    {"7", true, 7},     {"255", true, 255}, {"007", true, 7},
               {"256", false, 0}, {"1000", false, 0}, {"", false, 0},     {"1a", false, 0},
               {"-1", false, 0},  {" 1", false, 0}};
  for (const auto& c : cases) {
    std::uint8_t n = 99;
    EXPECT_EQ(flashcmd::ParseAdapterNumber(c.text, &n), c.ok) << c.text;
    EXPECT_EQ(n, c.value) << c.text;
  }
}

TEST(ExitCodes, MapAndReport) {
  EXPECT_EQ(flashcmd::MapExitCode(0), 0);
  EXPECT_EQ(flashcmd::MapExitCode(3), 3);
  EXPECT_EQ(flashcmd::MapExitCode(4), 2);
  for (int code : {1, 2, 9, 10, 26, 35}) EXPECT_EQ(flashcmd::MapExitCode(code), 1) << code;

  CommandContext ctx;
  EXPECT_EQ(flashcmd::ReportResult(ctx, nullptr, 4), 2);
  EXPECT_EQ(flashcmd::ReportResult(ctx, nullptr, 26), 1);
  EXPECT_EQ(flashcmd::ReportResult(ctx, nullptr, 35), 1);
  EXPECT_STREQ(flashcmd::GetMessageText(ctx),
               "Flash already programmed\nCannot Program with input vbios image file\n");
}

TEST(MessageText, FullTextStaysTerminatedAndKeepsItsStart) {
  CommandContext ctx;
  std::string block(1000, 'x');
  for (int i = 0; i < 20; ++i) flashcmd::LogPrintf(ctx, nullptr, "%s", block.c_str());
  EXPECT_EQ(ctx.messageLength, sizeof ctx.messageText - 1);
  EXPECT_EQ(std::string(ctx.messageText).size(), sizeof ctx.messageText - 1);
  // One line is cut at the line buffer.
  CommandContext one;
  std::string longLine(5000, 'y');
  flashcmd::LogPrintf(one, nullptr, "%s", longLine.c_str());
  EXPECT_EQ(one.messageLength, flashcmd::kLogLineBytes - 1);
}

TEST_F(InTempDir, ErrorIdFileAndLine) {
  CommandContext ctx;
  flashcmd::WriteErrorId(ctx, "0FL01");  // not enabled: only the line
  EXPECT_FALSE(fs::exists("errorid.tmp"));
  EXPECT_STREQ(ctx.messageText, "\n   ERROR: 0FL01\n");

  ctx.errorIdEnabled = 1;
  flashcmd::WriteErrorId(ctx, "0FL04");
  EXPECT_EQ(ReadFile("errorid.tmp"), "0FL04\n");
  flashcmd::WriteErrorId(ctx, nullptr);
  EXPECT_EQ(ReadFile("errorid.tmp"), "PASS");
}

TEST_F(InTempDir, LogGetsTheSameText) {
  CommandContext ctx;
  ctx.log = std::fopen("romforge.log", "wb");
  ASSERT_NE(ctx.log, nullptr);
  flashcmd::LogSink sink(ctx);
  sink.Append("engine line\n");
  flashcmd::LogPrintf(ctx, nullptr, "console only %d\n", 5);
  flashcmd::FreeCommandContext(&ctx);
  EXPECT_EQ(ctx.log, nullptr);
  EXPECT_EQ(ReadFile("romforge.log"), "engine line\n");
  EXPECT_STREQ(ctx.messageText, "engine line\nconsole only 5\n");
}

}  // namespace
