// Golden outputs of the built program: every folder under scenarios/ is one row. It names a
// machine (a folder under machines/, copied fresh for the row), holds the command lines
// (`cmdline`, one run per line, as a batch file would give them), the files the working
// directory starts with (`input/`), and what must come out: `stdout` (all runs together),
// `exitcode` (one per run), and `expected/` with every file the working directory must then
// hold byte for byte (romforge.log and errorid.tmp must be absent unless listed there;
// `expected_machine/` likewise for the machine's chip contents files). The date line of the
// log header reads "YYYY/MM/DD hh:mm:ss" in the expected log.
//
// A row without `stdout` is pending and skipped. ROMFORGE_GOLDEN_UPDATE=1 (or =<row name> for
// one row) writes what the program did into the row's `stdout`, `exitcode`, `expected/` (the
// files already listed there, plus romforge.log and errorid.tmp when they were written) and
// `expected_machine/` (the files listed there), to be reviewed before they are committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

fs::path SourceDir() {
  const char* dir = std::getenv("ROMFORGE_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string NormaliseLog(const std::string& log) {
  static const std::regex stamp("\n[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\n");
  return std::regex_replace(log, stamp, "\nYYYY/MM/DD hh:mm:ss\n");
}

std::string Normalised(const fs::path& file) {
  const std::string text = runtest::Unix(runtest::ReadText(file));
  return file.filename() == "romforge.log" ? NormaliseLog(text) : text;
}

std::vector<fs::path> FilesBelow(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir));
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<fs::path> Scenarios() {
  std::vector<fs::path> rows;
  const fs::path root = SourceDir() / "tests" / "romforge" / "scenarios";
  if (fs::is_directory(root))
    for (const auto& e : fs::directory_iterator(root))
      if (e.is_directory()) rows.push_back(e.path());
  std::sort(rows.begin(), rows.end());
  return rows;
}

class Golden : public ::testing::TestWithParam<fs::path> {};

TEST_P(Golden, Outputs) {
  const fs::path row = GetParam();
  const fs::path program = runtest::Program();
  ASSERT_FALSE(program.empty()) << "ROMFORGE_PROGRAM is not set";
  const char* updating = std::getenv("ROMFORGE_GOLDEN_UPDATE");
  const bool update =
      updating && (std::string(updating) == "1" || row.filename().string() == updating);
  if (!update && !fs::exists(row / "stdout")) GTEST_SKIP() << "pending: no expected output yet";

  const fs::path tmp = fs::temp_directory_path() / ("romforge-golden-" + row.filename().string());
  runtest::RemoveTree(tmp);
  const fs::path work = tmp / "work", machineDir = tmp / "machine";
  fs::create_directories(work);
  const std::vector<std::string> machine = Lines(runtest::ReadText(row / "machine"));
  ASSERT_FALSE(machine.empty()) << "no machine named";
  fs::copy(SourceDir() / "tests" / "romforge" / "machines" / machine[0], machineDir,
           fs::copy_options::recursive);
  if (fs::is_directory(row / "input")) fs::copy(row / "input", work, fs::copy_options::recursive);

  std::string out, codes;
  for (const std::string& line : Lines(runtest::ReadText(row / "cmdline"))) {
    const runtest::RunResult r = runtest::Run(program, line, work, machineDir / "machine.json");
    out += r.out;
    codes += std::to_string(r.exitCode) + "\n";
    // The one line about the simulated PC, on standard error only.
    EXPECT_EQ(r.err.rfind("romforge: running on a simulated PC described by ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }

  if (update) {
    runtest::WriteText(row / "stdout", out);
    runtest::WriteText(row / "exitcode", codes);
    std::vector<fs::path> keep = FilesBelow(row / "expected");
    for (const char* f : {"romforge.log", "errorid.tmp"})
      if (fs::exists(work / f) && std::find(keep.begin(), keep.end(), f) == keep.end())
        keep.push_back(f);
    for (const fs::path& f : keep) {
      fs::create_directories((row / "expected" / f).parent_path());
      runtest::WriteText(row / "expected" / f, Normalised(work / f));
    }
    for (const fs::path& f : FilesBelow(row / "expected_machine"))
      fs::copy_file(machineDir / f, row / "expected_machine" / f,
                    fs::copy_options::overwrite_existing);
    return;
  }

  EXPECT_EQ(out, runtest::ReadText(row / "stdout"));
  EXPECT_EQ(codes, runtest::ReadText(row / "exitcode"));
  const std::vector<fs::path> expected = FilesBelow(row / "expected");
  for (const fs::path& f : expected) {
    SCOPED_TRACE(f.string());
    ASSERT_TRUE(fs::exists(work / f));
    EXPECT_EQ(Normalised(work / f), runtest::ReadText(row / "expected" / f));
  }
  for (const char* f : {"romforge.log", "errorid.tmp"})
    if (std::find(expected.begin(), expected.end(), f) == expected.end()) {
      EXPECT_FALSE(fs::exists(work / f)) << f << " was written";
    }
  for (const fs::path& f : FilesBelow(row / "expected_machine")) {
    SCOPED_TRACE(f.string());
    EXPECT_TRUE(runtest::ReadText(machineDir / f) ==
                runtest::ReadText(row / "expected_machine" / f));
  }
  runtest::RemoveTree(tmp);
}

std::string RowName(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Golden, ::testing::ValuesIn(Scenarios()), RowName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
