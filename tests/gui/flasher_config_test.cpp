// The configuration file: every key, the order of the keys, what ends the reading, the
// byte-order mark, long words and lines, unknown OEM values and the file beside the program.
#include "gui/flasher_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

gui::FlasherConfig Read(const std::string& text, int* result = nullptr) {
  gui::FlasherConfig config;
  const int r = gui::ReadConfigText(config, text);
  if (result) *result = r;
  return config;
}

TEST(FlasherConfig, EveryKey) {
  int result = -1;
  const gui::FlasherConfig c = Read(
      "; OEM update\r\n"
      "BIOS_NAME=board.rom\r\n"
      "AUTOPGM=1\r\n"
      "DRIVER_NOT_INSTALLED whatever\r\n"
      "OEM_VBIOS_VERSION=V1.02 extra\r\n"
      "OEM_SYSTEM_NAME=Zuq Box\r\n"
      "GRAPHICS_MARKETING_NAME=Zuq_Tessar_Vela\r\n"
      "PATH_TYPE=2\r\n"
      "BURNWELL_NO_REBOOT=1\r\n"
      "BURNWELL_NO_CMD_LINE=1\r\n"
      "OEM=2\r\n"
      "VMSIZE=1\r\n",
      &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(c.biosNameGiven, 1);
  EXPECT_EQ(c.biosName, "board.rom");
  EXPECT_EQ(c.autoProgram, 1);
  EXPECT_EQ(c.oemVbiosVersion, "V1.02");  // cut at the first blank
  EXPECT_EQ(c.graphicsMarketingName, "Zuq_Tessar_Vela");
  EXPECT_EQ(c.oemMode, 2);
  EXPECT_EQ(c.showVideoMemorySize, 1);
}

TEST(FlasherConfig, Lines) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    int oemMode;
    int biosNameGiven;
    std::string biosName;
  } cases[] = {
      {"empty file", "", 0, 0, 0, ""},
      {"no final line end", "OEM=1", 0, 1, 0, ""},
      {"empty line ends the reading", "OEM=1\n\nBIOS_NAME=a.rom\n", 1, 1, 0, ""},
      {"blank first column ends it", " OEM=1\n", 1, 0, 0, ""},
      {"lower case is no key", "oem=1\n", 1, 0, 0, ""},
      {"BIOS_NAME without a word", "BIOS_NAME=\nOEM=1\n", 0, 1, -1, ""},
      {"last value wins", "OEM=1\nOEM=2\n", 0, 2, 0, ""},
      {"number that does not scan", "OEM=1\nOEM=x\n", 0, 1, 0, ""},
      {"signed numbers", "OEM=+2\n", 0, 2, 0, ""},
      // Unknown OEM values would leave the pages between modes: they count as 0.
      {"unknown OEM value", "OEM=3\n", 0, 0, 0, ""},
      {"negative OEM value", "OEM=-1\n", 0, 0, 0, ""},
      {"OEM out of 32-bit range", "OEM=1\nOEM=99999999999\n", 0, 1, 0, ""},
      // The byte-order mark an editor puts first would hide the first key.
      {"UTF-8 byte-order mark",
       "\xEF\xBB\xBF"
       "BIOS_NAME=a.rom\nOEM=1\n",
       0, 1, 1, "a.rom"},
      {"tab ends a word", "BIOS_NAME=a.rom\tb\n", 0, 0, 1, "a.rom"},
  };
  for (const Case& c : cases) {
    int result = -1;
    const gui::FlasherConfig config = Read(c.text, &result);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(config.oemMode, c.oemMode) << c.name;
    EXPECT_EQ(config.biosNameGiven, c.biosNameGiven) << c.name;
    EXPECT_EQ(config.biosName, c.biosName) << c.name;
  }
}

TEST(FlasherConfig, LineLimits) {
  // A line over 255 characters goes on as the next line, which is no key: reading ends.
  int result = -1;
  gui::FlasherConfig c = Read("BIOS_NAME=" + std::string(300, 'a') + "\nOEM=1\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(c.biosName, std::string(245, 'a'));
  EXPECT_EQ(c.oemMode, 0);

  // CR LF counts as one line end: a 254-character line with CR LF is still one line.
  c = Read("BIOS_NAME=" + std::string(244, 'b') + "\r\nOEM=2\r\n", &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(c.oemMode, 2);
}

TEST(FlasherConfig, SecondReadOverwritesNamedValues) {
  gui::FlasherConfig c;
  gui::ReadConfigText(c, "OEM=1\nBIOS_NAME=a.rom\n");
  gui::ReadConfigText(c, "OEM=2\n");
  EXPECT_EQ(c.oemMode, 2);
  EXPECT_EQ(c.biosName, "a.rom");
}

TEST(FlasherConfig, FileBesideTheProgram) {
  EXPECT_EQ(gui::ConfigFilePath("C:\\Flash\\romforgeWin.exe"), "C:\\Flash\\ZuqBurnwell.cfg");
  EXPECT_EQ(gui::ConfigFilePath("romforgeWin.exe"), "ZuqBurnwell.cfg");

  const auto dir = std::filesystem::path(::testing::TempDir()) /
                   ("gui_config_test_" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "ZuqBurnwell.cfg").string();
  {
    std::ofstream f(path, std::ios::binary);
    f << "OEM=1\r\nAUTOPGM=1\r\n";
  }
  gui::FlasherConfig c;
  EXPECT_EQ(gui::ReadConfigFile(c, path), 0);
  EXPECT_EQ(c.oemMode, 1);
  EXPECT_EQ(c.autoProgram, 1);

  gui::FlasherConfig missing;
  EXPECT_EQ(gui::ReadConfigFile(missing, (dir / "none.cfg").string()), 0);
  EXPECT_EQ(missing.oemMode, 0);
  std::filesystem::remove_all(dir);
}

// A device, a pipe without a writer or a file far longer than any configuration is read as no
// file: nothing is set, and the read ends at once (on POSIX each row runs in a child that a
// timer ends, so a read that never ends fails the row instead of hanging the run).
TEST(FlasherConfig, FileThatIsNoConfigurationIsNotRead) {
  const auto dir = std::filesystem::path(::testing::TempDir()) /
                   ("gui_config_inputs_" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  const std::string longFile = (dir / "long.cfg").string();
  {
    std::ofstream f(longFile, std::ios::binary);
    f << "OEM=1\n" << std::string(0x100000, ';');
  }
  struct Row {
    const char* what;
    std::string path;
  };
  std::vector<Row> rows = {{"too long", longFile}};
#if defined(_WIN32)
  rows.push_back({"device", "NUL"});
#else
  rows.push_back({"device", "/dev/zero"});
  const std::string fifo = (dir / "fifo.cfg").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  rows.push_back({"pipe", fifo});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto read = [&] {
      gui::FlasherConfig c;
      const int r = gui::ReadConfigFile(c, row.path);
      return r == 0 && c.oemMode == 0 ? 0 : 1;
    };
#if defined(_WIN32)
    EXPECT_EQ(read(), 0);
#else
    EXPECT_EXIT(
        {
          alarm(5);
          std::_Exit(read());
        },
        ::testing::ExitedWithCode(0), "");
#endif
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
