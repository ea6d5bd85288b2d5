// What a run programs lives in the simulated chips' files: a write-back that fails (here at a
// file-size limit, as on a full disk) makes the run a failure, whatever the command reported,
// and leaves the old file whole with no partial file beside it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/program_run.h"

namespace fs = std::filesystem;

TEST(WriteBack, AFailedWriteBackIsAFailedRun) {
#if defined(_WIN32)
  GTEST_SKIP() << "the file-size limit is a POSIX one";
#else
  const fs::path program = runtest::Program();
  ASSERT_FALSE(program.empty()) << "ROMFORGE_PROGRAM is not set";
  const char* source = std::getenv("ROMFORGE_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const fs::path tmp = fs::temp_directory_path() / "romforge-write-back";
  runtest::RemoveTree(tmp);
  const fs::path machine = tmp / "machine";
  fs::create_directories(tmp / "work");
  fs::copy(fs::path(source) / "tests" / "romforge" / "machines" / "one_board", machine);
  const std::string rom = runtest::ReadText(machine / "board1-vbios.bin");
  ASSERT_GT(rom.size(), 0x10000u);
  runtest::WriteText(tmp / "work" / "new.rom",
                     runtest::ReadText(fs::path(source) / "tests" / "romforge" / "scenarios" /
                                       "program_newer_image" / "input" / "new.rom"));
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The limit, and the signal's disposition, go on to the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{0x10000, 0x10000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const runtest::RunResult r =
        runtest::Run(program, "-p 0 new.rom", tmp / "work", machine / "machine.json");
    _exit(r.exitCode);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string out = runtest::ReadText(tmp / "run-stdout.txt");
  EXPECT_NE(out.find("20000/20000h bytes verified"), std::string::npos) << out;
  const std::string err = runtest::ReadText(tmp / "run-stderr.txt");
  EXPECT_NE(err.find("romforge: cannot write back " + (machine / "board1-vbios.bin").string() +
                     "; it keeps what it held before this run\n"),
            std::string::npos)
      << err;
  EXPECT_TRUE(runtest::ReadText(machine / "board1-vbios.bin") == rom) << "the old file, whole";
  for (const auto& e : fs::directory_iterator(machine))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  runtest::RemoveTree(tmp);
#endif
}
