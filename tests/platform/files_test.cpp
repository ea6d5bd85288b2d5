// Opening and reading files with a bound: only a regular file is read, and never more than the
// limit, on either system.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
constexpr const char* kDevice = "NUL";
#else
constexpr const char* kDevice = "/dev/zero";
#endif

struct Files : ::testing::Test {
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("platform_files_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string Write(const char* name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(Files, OnlyARegularFileIsOpened) {
  const std::string file = Write("a.bin", "A\r\nB");
  std::FILE* f = platform::OpenRegularFile(file);
  ASSERT_NE(f, nullptr);
  char got[8] = {};
  EXPECT_EQ(std::fread(got, 1, sizeof got, f), 4u);
  EXPECT_STREQ(got, "A\r\nB");
  std::fclose(f);
  for (const std::string& path : {dir.string(), std::string(kDevice), (dir / "none").string()}) {
    std::FILE* refused = platform::OpenRegularFile(path);
    EXPECT_EQ(refused, nullptr) << path;
    if (refused) std::fclose(refused);
  }
}

TEST_F(Files, ReadStopsAtTheLimit) {
  const std::string file = Write("four", "1234");
  std::string bytes = "old";
  EXPECT_EQ(platform::ReadRegularFile(file, 4, bytes), platform::FileRead::kRead);
  EXPECT_EQ(bytes, "1234");
  EXPECT_EQ(platform::ReadRegularFile(file, 3, bytes), platform::FileRead::kTooLong);
  EXPECT_EQ(bytes, "");
  const std::string big = Write("big", std::string(200000, 'x'));
  EXPECT_EQ(platform::ReadRegularFile(big, 200000, bytes), platform::FileRead::kRead);
  EXPECT_EQ(bytes.size(), 200000u);
  EXPECT_EQ(platform::ReadRegularFile(kDevice, 10, bytes), platform::FileRead::kCannotRead);
  EXPECT_EQ(platform::ReadRegularFile(dir.string(), 10, bytes), platform::FileRead::kCannotRead);
  // Text mode reads as the C library's "r" does: CR LF is one line end on Windows.
  const std::string text = Write("t.cfg", "a\r\nb\n");
  EXPECT_EQ(platform::ReadRegularFile(text, 100, bytes, "r"), platform::FileRead::kRead);
#if defined(_WIN32)
  EXPECT_EQ(bytes, "a\nb\n");
#else
  EXPECT_EQ(bytes, "a\r\nb\n");
#endif
}

}  // namespace
