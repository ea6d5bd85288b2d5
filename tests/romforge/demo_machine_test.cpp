// The Linux program without ROMFORGE_MACHINE: the demo machine is made once in the state
// directory and kept, chip contents and all, for later runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "support/program_run.h"

namespace fs = std::filesystem;

TEST(DemoMachine, MadeOnceInTheStateDirectoryAndKept) {
#if defined(_WIN32)
  GTEST_SKIP() << "the Windows test program needs ROMFORGE_MACHINE";
#else
  const fs::path tmp = fs::temp_directory_path() / "romforge-demo-machine";
  runtest::RemoveTree(tmp);
  fs::create_directories(tmp / "work");
  setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);
  const fs::path dir = tmp / "state" / "romforge";

  runtest::RunResult r = runtest::Run(runtest::Program(), "-zz", tmp / "work", "");
  EXPECT_EQ(r.err, "romforge: running on a simulated PC described by " +
                       (dir / "machine.json").string() + "\n");
  EXPECT_EQ(r.out, "Invalid Command.\n");
  ASSERT_TRUE(fs::exists(dir / "machine.json"));
  const std::string json = runtest::ReadText(dir / "machine.json");
  int boards = 0;
  for (std::size_t at = 0; (at = json.find("\"kind\": \"gpu\"", at)) != std::string::npos; ++at)
    ++boards;
  EXPECT_EQ(boards, 4);
  // Each chip holds a VBIOS (the option-ROM signature first) and is as large as the chip. The
  // golden scenarios' copy of the demo machine is this one, byte for byte, so that what they
  // show (IDs, signature, serial-number blocks) is what a user's demo machine does.
  const char* source = std::getenv("ROMFORGE_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const fs::path golden = fs::path(source) / "tests" / "romforge" / "machines" / "demo";
  EXPECT_EQ(json, runtest::ReadText(golden / "machine.json"));
  const std::pair<const char*, std::size_t> chips[] = {{"board1-vbios.bin", 0x20000},
                                                       {"board2-vbios.bin", 0x40000},
                                                       {"board3-vbios.bin", 0x80000},
                                                       {"board4-vbios.bin", 0x40000}};
  for (const auto& [chip, size] : chips) {
    const std::string bytes = runtest::ReadText(dir / chip);
    ASSERT_EQ(bytes.size(), size) << chip;
    EXPECT_EQ(bytes.substr(0, 2), "\x55\xAA") << chip;
    EXPECT_TRUE(bytes == runtest::ReadText(golden / chip)) << chip << " differs from " << golden;
  }

  // What a chip holds stays for the next run: the machine is not made again.
  std::string changed = runtest::ReadText(dir / "board1-vbios.bin");
  changed[0x1000] = 'X';
  runtest::WriteText(dir / "board1-vbios.bin", changed);
  r = runtest::Run(runtest::Program(), "-zz", tmp / "work", "");
  EXPECT_EQ(runtest::ReadText(dir / "board1-vbios.bin")[0x1000], 'X');
  EXPECT_EQ(runtest::ReadText(dir / "machine.json"), json);

  // Without XDG_STATE_HOME the folder is under HOME.
  unsetenv("XDG_STATE_HOME");
  setenv("HOME", (tmp / "home").c_str(), 1);
  r = runtest::Run(runtest::Program(), "-zz", tmp / "work", "");
  const fs::path homeDemo = tmp / "home" / ".local" / "state" / "romforge";
  EXPECT_TRUE(fs::exists(homeDemo / "machine.json"));

  // A demo folder that no longer loads: the parser's word, and the way out.
  runtest::WriteText(homeDemo / "machine.json", "{ \"devices\": [");
  r = runtest::Run(runtest::Program(), "-i", tmp / "work", "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("romforge: no simulated PC: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\n  delete the folder " + homeDemo.string() +
                       " to have the demo machine made again (what its chips hold is lost)\n"),
            std::string::npos)
      << r.err;
  runtest::RemoveTree(tmp);
#endif
}
