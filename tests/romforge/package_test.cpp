// The command package on the built program: packing a copy, running it, and the copies the
// loader must refuse (a damaged header, a truncated file), and the 4 MiB limit of the packager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

// The machine of the golden scenarios with one board.
fs::path Machine() {
  const char* src = std::getenv("ROMFORGE_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests" / "romforge" / "machines" / "one_board" /
         "machine.json";
}

std::string Extension() {
  return runtest::Program().extension().string();
}

struct PackageRun : ::testing::Test {
  fs::path tmp = fs::temp_directory_path() /
                 ("romforge-package-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::path work = tmp / "work";
  fs::path machineDir = tmp / "machine";

  void SetUp() override {
    ASSERT_FALSE(runtest::Program().empty()) << "ROMFORGE_PROGRAM is not set";
    runtest::RemoveTree(tmp);
    fs::create_directories(work);
    fs::copy(Machine().parent_path(), machineDir, fs::copy_options::recursive);
    // The program is packed where it is copied to: the package is read from the module path.
    fs::copy_file(runtest::Program(), work / ("romforge" + Extension()));
  }
  void TearDown() override { runtest::RemoveTree(tmp); }

  runtest::RunResult Run(const std::string& program, const std::string& words) {
    const std::string line = words;
    return runtest::Run(work / (program + Extension()), line, work, machineDir / "machine.json");
  }
};

const char kConfig[] = "outfile = update" ROMFORGE_TEST_EXE
                       "\n"
                       "banner = \"Update v1.0\"\n"
                       "infile = data.bin\n"
                       "command = -h\n"
                       "//refused_in_a_package_with_the_file_attached\n"
                       "command = -log -pak infile\n"
                       "command = -h\n";

TEST_F(PackageRun, PackRunAndRefuseDamagedCopies) {
  if (ROMFORGE_TEST_SANITIZED) GTEST_SKIP() << "a sanitizer build's program cannot carry a package";
  runtest::WriteText(work / "data.bin", "DATA");
  runtest::WriteText(work / "pak.cfg", kConfig);
  runtest::RunResult r = Run("romforge", "-pak pak.cfg");
  EXPECT_EQ(r.out,
            "command -h\ncommand -log -pak infile\ncommand -h\n3 commands processed.\n"
            "Package update" ROMFORGE_TEST_EXE " generated.\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string program = runtest::ReadText(work / ("romforge" + Extension()));
  const std::string package = runtest::ReadText(work / ("update" + Extension()));
  ASSERT_GT(package.size(), program.size());

  // The words given to a package are not used; its stored lines run until one fails.
  r = Run("update", "-i 0");
  EXPECT_EQ(r.out, "Update v1.0\n\n\nUpdate v1.0\n\n\nPackage already exist.\n");
  EXPECT_EQ(r.exitCode, 1);
  const std::string log = runtest::Unix(runtest::ReadText(work / "romforge.log"));
  EXPECT_EQ(log.rfind(std::string(77, '-') + "Update v1.0\n" + std::string(77, '-') + "\n", 0), 0u)
      << log;
  EXPECT_NE(log.find("Command Operation without options:-pakinfile\nPackage already exist.\n"),
            std::string::npos);

  // The header is where the copy differs from the program.
  std::size_t header = 0;
  while (header < program.size() && program[header] == package[header]) ++header;
  ASSERT_LT(header, program.size());
  struct Damage {
    const char* name;
    std::string bytes;
  };
  std::string marker = package, count = package, truncated = package, data = package;
  marker[header] = 1;             // neither the markers nor a package
  count[header + 28] ^= 0x40;     // a command count the records do not hold
  truncated.pop_back();           // the last data byte is missing
  data[data.size() - 1] ^= 0xFF;  // the checksum no longer matches
  for (const Damage& d : {Damage{"marker", marker}, Damage{"count", count},
                          Damage{"truncated", truncated}, Damage{"data", data}}) {
    SCOPED_TRACE(d.name);
    runtest::WriteText(work / ("damaged" + Extension()), d.bytes);
    fs::permissions(work / ("damaged" + Extension()), fs::perms::owner_all);
    r = Run("damaged", "");
    EXPECT_EQ(r.out, "Invalid package.\n");
    EXPECT_EQ(r.exitCode, 1);
  }
}

TEST_F(PackageRun, ProgramFilesOver4MiBAreRefused) {
  runtest::WriteText(work / "pak.cfg", "outfile = big.out\nbanner = B\ncommand = -h\n");
  if (!ROMFORGE_TEST_SANITIZED) {
    // The program itself leaves room for a package of the largest data.
    EXPECT_LT(fs::file_size(work / ("romforge" + Extension())), 4194304u - 1048576u - 8192u);
    // A copy grown past 4 MiB still runs, but cannot be packed: the loader would not read it.
    std::string grown = runtest::ReadText(work / ("romforge" + Extension()));
    grown.resize(4194305, '\0');
    runtest::WriteText(work / ("grown" + Extension()), grown);
  } else {
    fs::copy_file(work / ("romforge" + Extension()), work / ("grown" + Extension()));
  }
  fs::permissions(work / ("grown" + Extension()), fs::perms::owner_all);
  const runtest::RunResult r = Run("grown", "-pak pak.cfg");
  EXPECT_NE(r.out.find(" is larger than 4194304 bytes.\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fs::exists(work / "big.out"));
}

}  // namespace
