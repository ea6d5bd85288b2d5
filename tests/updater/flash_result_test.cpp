#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "updater/quillon.h"

namespace {

namespace fs = std::filesystem;

// What the flasher appended to "ZuqFlash.txt" for the batch's program line, as its own recorded
// runs keep it.
std::string RecordedFlasherOutput(const char* run) {
  const char* data = std::getenv("ROMFORGE_TEST_DATA");
  fs::path path = fs::path(data ? data : "tests/updater/data") / ".." / ".." / "romforge" /
                  "scenarios" / run / "expected" / "ZuqFlash.txt";
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FlashResult, ReadsTheFlashersOwnOutput) {
  EXPECT_TRUE(updater::FlashOutputReportsSuccess(RecordedFlasherOutput("updater_flash_succeeds")));
  EXPECT_FALSE(updater::FlashOutputReportsSuccess(RecordedFlasherOutput("updater_stuck_bit")));
  EXPECT_FALSE(updater::FlashOutputReportsSuccess(RecordedFlasherOutput("updater_already_there")));
}

TEST(FlashResult, SuccessNeedsTheSuccessTextAndNoSignOfFailure) {
  struct Case {
    const char* output;
    bool success;
  } cases[] = {
      {"20000/20000h bytes programmed\n20000/20000h bytes verified\n"
       "\nRestart System To Complete VBIOS Update.\n",
       true},
      {"Restart System To Complete VBIOS Update", true},
      {"", false},
      {"restart system to complete vbios update", false},
      // The flasher's success line after a verify that stopped short.
      {"20000/20000h bytes programmed\n1F000/20000h bytes verified\n"
       "\nRestart System To Complete VBIOS Update.\n",
       false},
      {"ABC/20000h bytes verified\r\nRestart System To Complete VBIOS Update.\r\n", false},
      {"\n   ERROR: 0FL01\nRestart System To Complete VBIOS Update.\n", false},
      // A count line that isn't of that form says nothing either way.
      {"/h bytes verified\nRestart System To Complete VBIOS Update.\n", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(updater::FlashOutputReportsSuccess(c.output), c.success) << c.output;
}

}  // namespace
