// The shipped Windows program runs on the system's driver only: where there is none (wine), it
// says so and ends, with no simulated PC to fall back on whatever the environment says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/program_run.h"

namespace fs = std::filesystem;

TEST(ShippedProgram, WithoutTheDriverItCannotLoadIt) {
  const char* shipped = std::getenv("ROMFORGE_SHIPPED_PROGRAM");
  if (!shipped || !*shipped) GTEST_SKIP() << "only the Windows build ships a program of its own";
  const fs::path work = fs::temp_directory_path() / "romforge-shipped" / "work";
  fs::create_directories(work);
  const char* src = std::getenv("ROMFORGE_SOURCE_DIR");
  const fs::path machine =
      fs::path(src ? src : ".") / "tests" / "romforge" / "machines" / "one_board" / "machine.json";
  const runtest::RunResult r = runtest::Run(shipped, "-i", work, machine);
  EXPECT_EQ(r.out, "cannot load driver\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 1);
  runtest::RemoveTree(work.parent_path());
}
