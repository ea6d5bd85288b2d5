// The updater's reads of the system's files: only a regular file gives bytes, so a list, an
// image or a tool's output that is a device, a pipe or a folder reads as a file that cannot be
// opened, and never blocks or goes on for ever.
#include "updater/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

struct StdFilesTest : ::testing::Test {
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("updater_files_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  updater::StdFiles files;
};

// Reads in a thread of its own; a read still blocked after a while fails the test, and a
// writer opened on the pipe then lets it return.
std::optional<std::string> ReadWithin(updater::Files& files, const std::string& path,
                                      uint64_t offset, uint64_t limit) {
  std::promise<std::optional<std::string>> result;
  std::future<std::optional<std::string>> got = result.get_future();
  std::thread reader([&] { result.set_value(files.Read(path, offset, limit)); });
  if (got.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << path << " blocked the read";
#if !defined(_WIN32)
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
#endif
  }
  reader.join();
  return got.get();
}

TEST_F(StdFilesTest, OnlyARegularFileIsRead) {
  const std::string list = (dir / "PN.txt").string();
  std::ofstream(list, std::ios::binary) << "ABC123\r\nDEF456\r\n";
  std::optional<std::string> read = ReadWithin(files, list, 8, 6);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "DEF456");

  std::vector<std::string> refused = {dir.string(), (dir / "missing.txt").string()};
#if defined(_WIN32)
  refused.push_back("NUL");
#else
  refused.push_back("/dev/zero");
  const std::string pipe = (dir / "ZuqFlash.txt").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  refused.push_back(pipe);
#endif
  for (const std::string& path : refused)
    EXPECT_FALSE(ReadWithin(files, path, 0, 1024 * 1024).has_value()) << path;
}

}  // namespace
