// The checksum, save, verify, test and part-number commands on simulated boards: their lines,
// results and files, and what they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "commands/table.h"
#include "support/board_pc.h"
#include "support/handler_run.h"
#include "support/image_builder.h"

namespace {

using cmdtest::BoardPc;
using cmdtest::HandlerRun;
using cmdtest::SpiGpu;
using imagetest::Bytes;

std::string Hex16(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

unsigned Sum(const Bytes& bytes, std::size_t n) {
  return std::accumulate(bytes.begin(), bytes.begin() + std::min(n, bytes.size()), 0u);
}

Bytes KelpImage(const std::string& partNumberLine = "113-D4120100-101") {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  imagetest::KelpTexts texts;
  texts.partNumberLine = partNumberLine;
  imagetest::AddKelpTexts(layout, texts);
  return imagetest::BuildLegacyImage(layout);
}

// A 128 KiB part holding a 0x1000-byte image, then bytes that differ from address to address.
class OneBoard : public ::testing::Test {
 protected:
  OneBoard() : pc_("[" + SpiGpu("0x6810", "W25X10", "base") + "]"), run_(pc_) {
    auto& chip = pc_.Chip().Contents();
    for (std::size_t i = 0; i < chip.size(); ++i) chip[i] = std::uint8_t(i * 7 + (i >> 9));
    const Bytes image = KelpImage();
    std::copy(image.begin(), image.end(), chip.begin());
  }
  const Bytes& Chip() { return pc_.Chip().Contents(); }
  Bytes ChipPart(std::size_t n) { return Bytes(Chip().begin(), Chip().begin() + n); }
  int Run(flashcmd::CommandHandler h, const std::vector<std::string>& params) {
    return run_.Run(h, params);
  }
  std::string Text() { return run_.Text(); }

  BoardPc pc_;
  HandlerRun run_;
};

using CmdFileChecksum = OneBoard;

TEST_F(CmdFileChecksum, SumOfTheFirstImageComparedByItsLow16Bits) {
  Bytes file = KelpImage();
  const std::string sum = Hex16(Sum(file, file.size()));
  // Bytes behind the image are not summed.
  file.resize(0x1800, 0x5A);
  run_.WriteFile("a.rom", file);
  const std::string line = "File Checksum = 0x" + sum + "\n";
  EXPECT_EQ(Run(flashcmd::CmdFileChecksum, {"a.rom"}), 0);
  EXPECT_EQ(Text(), line);
  EXPECT_EQ(Run(flashcmd::CmdFileChecksum, {"a.rom", sum}), 0);
  EXPECT_EQ(Text(), line + "Expected Checksum = 0x" + sum + "\nChecksum match successful\n");
  EXPECT_EQ(Run(flashcmd::CmdFileChecksum, {"a.rom", "0x7" + sum}), 0);
  EXPECT_EQ(Run(flashcmd::CmdFileChecksum, {"a.rom", "1234567" + sum}), 0);
  const std::string other = Hex16(Sum(file, 0x1000) + 1);
  EXPECT_EQ(Run(flashcmd::CmdFileChecksum, {"a.rom", other}), 26);
  EXPECT_EQ(Text(), line + "Expected Checksum = 0x" + other + "\nChecksum mismatch\n");

  // A header that claims more than the file holds: the bytes read are summed, no more.
  Bytes cut = KelpImage();
  cut[2] = 0x40;
  cut.resize(0x0C00);
  run_.WriteFile("cut.rom", cut);
  EXPECT_EQ(Run(flashcmd::CmdFileChecksum, {"cut.rom"}), 0);
  EXPECT_EQ(Text(), "File Checksum = 0x" + Hex16(Sum(cut, cut.size())) + "\n");
}

TEST_F(CmdFileChecksum, RefusedParameters) {
  run_.WriteFile("a.rom", KelpImage());
  struct Case {
    std::vector<std::string> params;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {{}, 1, ""},
      {{"a.rom", "zz"}, 1, ""},
      {{"a.rom", "0x"}, 1, ""},
      {{"a.rom", "12 4"}, 1, ""},
      {{"a.rom", "11112222333344445"}, 1, ""},
      {{"absent.rom"}, 9, "File absent.rom not found.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(flashcmd::CmdFileChecksum, c.params), c.result);
    EXPECT_EQ(Text(), c.text);
  }
}

using CmdRomChecksums = OneBoard;

TEST_F(CmdRomChecksums, BiosImageAndRomRange) {
  const std::string image = Hex16(Sum(Chip(), 0x1000));
  EXPECT_EQ(Run(flashcmd::CmdBiosChecksum, {"0"}), 0);
  EXPECT_EQ(Text(), "BIOS Checksum = 0x" + image + "\n");
  EXPECT_EQ(Run(flashcmd::CmdBiosChecksum, {"0", image}), 0);
  EXPECT_EQ(Text(), "BIOS Checksum = 0x" + image + "\nExpected Checksum = 0x" + image +
                        "\nChecksum match successful\n");
  EXPECT_EQ(Run(flashcmd::CmdBiosChecksum, {"0", "ABCD"}), 26);
  EXPECT_EQ(Text(),
            "BIOS Checksum = 0x" + image + "\nExpected Checksum = 0xABCD\nChecksum mismatch\n");

  // The length is hex bytes; without it the first image rounded up to 64 KiB.
  const std::string range = Hex16(Sum(Chip(), 0x10000));
  EXPECT_EQ(Run(flashcmd::CmdRomChecksum, {"0"}), 0);
  EXPECT_EQ(Text(), "ROM Checksum = 0x" + range + "\n");
  EXPECT_EQ(Run(flashcmd::CmdRomChecksum, {"0", "10000"}), 0);
  EXPECT_EQ(Text(), "ROM Checksum = 0x" + range + "\n");
  EXPECT_EQ(Run(flashcmd::CmdRomChecksum, {"0", "10000", "ABCD"}), 26);
  EXPECT_EQ(Text(),
            "ROM Checksum = 0x" + range + "\nExpected Checksum = 0xABCD\nChecksum mismatch\n");
  const std::string small = Hex16(Sum(Chip(), 0x800));
  EXPECT_EQ(Run(flashcmd::CmdRomChecksum, {"0", "0x800", small}), 0);
  EXPECT_EQ(pc_.Cmd().workLength, 0x800u);
}

TEST_F(CmdRomChecksums, RefusalsAndEngineResults) {
  struct Case {
    flashcmd::CommandHandler handler;
    std::vector<std::string> params;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {flashcmd::CmdBiosChecksum, {}, 1, ""},
      {flashcmd::CmdBiosChecksum, {"a"}, 1, ""},
      {flashcmd::CmdBiosChecksum, {"0", "xyz"}, 1, ""},
      {flashcmd::CmdRomChecksum, {"0", "-1"}, 1, ""},
      {flashcmd::CmdRomChecksum, {"0", "100", "g"}, 1, ""},
      {flashcmd::CmdBiosChecksum, {"1"}, 2, "Adapter not found\n"},
      {flashcmd::CmdRomChecksum, {"1", "100", "0"}, 2, "Adapter not found\n"},
      {flashcmd::CmdTest, {}, 1, ""},
      {flashcmd::CmdTest, {"1"}, 2, "Adapter not found\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.handler, c.params), c.result);
    EXPECT_EQ(Text(), c.text);
  }
}

// A board with no flash part behind its ROM controller: reads come back short and unstable.
TEST(RomThatCannotBeRead, ReportedAndNoFileWritten) {
  BoardPc pc(R"([{"kind": "gpu", "device_id": "0x6810"}])");
  HandlerRun run(pc);
  struct Case {
    flashcmd::CommandHandler handler;
    std::vector<std::string> params;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {flashcmd::CmdSave, {"0", "out.rom"}, 10, "Failed to read ROM\n"},
      {flashcmd::CmdBiosChecksum, {"0", "1234"}, 10, "Failed to read ROM\n"},
      {flashcmd::CmdRomChecksum, {"0"}, 10, "Failed to read ROM\n"},
      {flashcmd::CmdTest, {"0"}, 26, "Fail\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run.Run(c.handler, c.params), c.result);
    EXPECT_EQ(run.Text(), c.text);
  }
  EXPECT_FALSE(run.Exists("out.rom"));
}

// A 4 MiB part: the whole ROM does not fit the 1 MiB work buffer. A backup or a sum of it is
// refused with both sizes before any file is made; a range that fits is read as asked.
TEST(RomLargerThanTheBuffer, NeverSavedOrSummedCut) {
  BoardPc pc("[" + SpiGpu("0x6810", "W25Q32BV/FV", "base") + "]");
  auto& chip = pc.Chip().Contents();
  std::fill(chip.begin(), chip.end(), 0);  // the skipped range adds nothing either way
  const Bytes image = KelpImage();
  std::copy(image.begin(), image.end(), chip.begin());
  chip[0xFFFFF] = 0x11;
  HandlerRun run(pc);
  const std::string refused =
      "Can not read 0x400000 bytes of rom into a 0x100000 length buffer!\n"
      "Failed to read ROM\n";
  struct Case {
    flashcmd::CommandHandler handler;
    std::vector<std::string> params;
    int result;
    std::string text;
  };
  const Case cases[] = {
      {flashcmd::CmdSave, {"0", "big.rom"}, 10, refused},
      {flashcmd::CmdSave, {"0", "big.rom", "400000"}, 10, refused},
      {flashcmd::CmdRomChecksum, {"0", "400000"}, 10, refused},
      {flashcmd::CmdRomChecksum,
       {"0", "100000"},
       0,
       "ROM Checksum = 0x" + Hex16(Sum(chip, 0x100000)) + "\n"},
      {flashcmd::CmdRomChecksum, {"0"}, 0, "ROM Checksum = 0x" + Hex16(Sum(chip, 0x10000)) + "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run.Run(c.handler, c.params), c.result);
    EXPECT_EQ(run.Text(), c.text);
  }
  EXPECT_FALSE(run.Exists("big.rom"));
  EXPECT_EQ(run.Run(flashcmd::CmdSave, {"0", "part.rom", "100000"}), 0);
  EXPECT_EQ(run.ReadFile("part.rom"), Bytes(chip.begin(), chip.begin() + 0x100000));
}

using CmdSave = OneBoard;

TEST_F(CmdSave, WholeRomOrTheLengthGiven) {
  EXPECT_EQ(Run(flashcmd::CmdSave, {"0", "out.rom"}), 0);
  EXPECT_EQ(Text(), "0x20000 bytes saved, checksum = 0x" + Hex16(Sum(Chip(), 0x1000)) + "\n");
  EXPECT_EQ(run_.ReadFile("out.rom"), Chip());
  EXPECT_EQ(Run(flashcmd::CmdSave, {"0", "part.rom", "0x1800"}), 0);
  EXPECT_EQ(run_.ReadFile("part.rom"), ChipPart(0x1800));
  EXPECT_EQ(Text(), "0x1800 bytes saved, checksum = 0x" + Hex16(Sum(Chip(), 0x1000)) + "\n");
}

TEST_F(CmdSave, FailuresLeaveNoFileAndNoSavedLine) {
  struct Case {
    std::vector<std::string> params;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {{"0"}, 1, ""},
      {{"x", "out.rom"}, 1, ""},
      {{"0", "out.rom", "12k"}, 1, ""},
      {{"1", "out.rom"}, 2, "Adapter not found\n"},
      {{"0", "no/such/dir/out.rom"}, 9, "Failed to open file no/such/dir/out.rom\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(flashcmd::CmdSave, c.params), c.result);
    EXPECT_EQ(Text(), c.text);
    EXPECT_FALSE(run_.Exists("out.rom"));
  }
}

// The names in the run's folder.
std::vector<std::string> Listing(const HandlerRun& run) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(run.Path("")))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An existing file is replaced by the complete new one; a file that happens to bear the name a
// temporary file would take is left alone, and no temporary file stays.
TEST_F(CmdSave, ReplacesAnExistingFileWhole) {
  run_.WriteFile("old.rom", Bytes(0x30000, 0x42));
  run_.WriteFile("old.rom.~0.tmp", Bytes(3, 0x17));
  EXPECT_EQ(Run(flashcmd::CmdSave, {"0", "old.rom"}), 0);
  EXPECT_EQ(run_.ReadFile("old.rom"), Chip());
  EXPECT_EQ(run_.ReadFile("old.rom.~0.tmp"), Bytes(3, 0x17));
  EXPECT_EQ(Listing(run_), (std::vector<std::string>{"old.rom", "old.rom.~0.tmp"}));
}

#if !defined(_WIN32)
// A write that fails half way (here at a file-size limit, as on a full disk) keeps the old file
// as it was and leaves no partial file. The limit is set in a child process only.
TEST_F(CmdSave, FailedWriteLeavesTheOldFileAsItWas) {
  const Bytes old(0x100, 0x42);
  run_.WriteFile("old.rom", old);
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{0x8000, 0x8000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int r = Run(flashcmd::CmdSave, {"0", "old.rom"});
    _exit(r == 9 && Text() == "Failed to write file old.rom\n" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(run_.ReadFile("old.rom"), old);
  EXPECT_EQ(Listing(run_), std::vector<std::string>{"old.rom"});
}
#endif

TEST_F(CmdSave, FullDiskIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(Run(flashcmd::CmdSave, {"0", "/dev/full"}), 9);
  EXPECT_EQ(Text(), "Failed to write file /dev/full\n");
}

using CmdVerify = OneBoard;

TEST_F(CmdVerify, ComparesTheWholeFile) {
  struct Case {
    const char* name;
    Bytes file;
    int result;
    const char* text;
  };
  Bytes differs = ChipPart(0x8000);
  differs[0x4321] ^= 0x10;
  Bytes longer = Chip();
  longer.push_back(0xFF);
  const Case cases[] = {
      {"same as the ROM's start", ChipPart(0x8000), 0, "0x8000/0x8000 bytes verified\n"},
      {"whole ROM", Chip(), 0, "0x20000/0x20000 bytes verified\n"},
      {"one byte differs", differs, 26, "0x4321/0x8000 bytes verified\n"},
      // The ROM cannot hold the file's end: it does not match.
      {"longer than the ROM", longer, 26, "0x20000/0x20001 bytes verified\n"},
      {"empty", {}, 9, "File f.rom not found.\n"},
      {"larger than the buffer", Bytes(0x100001, 0), 9,
       "File f.rom is larger than 0x100000 bytes.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_.WriteFile("f.rom", c.file);
    EXPECT_EQ(Run(flashcmd::CmdVerify, {"0", "f.rom"}), c.result);
    EXPECT_EQ(Text(), c.text);
  }
  EXPECT_EQ(Run(flashcmd::CmdVerify, {"0"}), 1);
  EXPECT_EQ(Run(flashcmd::CmdVerify, {"a", "f.rom"}), 1);
  EXPECT_EQ(Run(flashcmd::CmdVerify, {"0", "absent.rom"}), 9);
  EXPECT_EQ(Text(), "File absent.rom not found.\n");
  run_.WriteFile("f.rom", ChipPart(0x100));
  EXPECT_EQ(Run(flashcmd::CmdVerify, {"1", "f.rom"}), 2);
  EXPECT_EQ(Text(), "Adapter not found\n");
}

TEST_F(CmdVerify, PackagedDataStandsInForTheFile) {
  const Bytes data = ChipPart(0x1000);
  run_.Ctx().embeddedData = data.data();
  run_.Ctx().embeddedLength = data.size();
  EXPECT_EQ(Run(flashcmd::CmdVerify, {"0", "absent.rom"}), 0);
  EXPECT_EQ(Text(), "0x1000/0x1000 bytes verified\n");
  // More than the buffer holds is refused as a file of that size is.
  const Bytes large(0x100001, 0);
  run_.Ctx().embeddedData = large.data();
  run_.Ctx().embeddedLength = large.size();
  EXPECT_EQ(Run(flashcmd::CmdVerify, {"0", "absent.rom"}), 9);
  EXPECT_EQ(Text(), "File absent.rom is larger than 0x100000 bytes.\n");
  run_.Ctx().embeddedData = nullptr;
  run_.Ctx().embeddedLength = 0;
}

using CmdTest = OneBoard;

TEST_F(CmdTest, PassOnAStableRom) {
  EXPECT_EQ(Run(flashcmd::CmdTest, {"0"}), 0);
  EXPECT_EQ(Text(), "Pass\n");
}

using CmdCheckPartNumber = OneBoard;

TEST_F(CmdCheckPartNumber, ComparesTheFileWithTheRom) {
  struct Case {
    const char* name;
    Bytes file;
    int result;
    std::string text;
  };
  const std::string rom = "    Bios P/N on ROM is     :    113-D4120100-101\n";
  const Case cases[] = {
      {"same", KelpImage(), 0,
       "    Bios P/N in File f.rom is   :    113-D4120100-101\n" + rom +
           "    ROM P/N and File P/N Comparison Passed\n"},
      {"other", KelpImage("113-D4120100-102"), 26,
       "    Bios P/N in File f.rom is   :    113-D4120100-102\n" + rom +
           "    ROM P/N and File P/N Comparison Failed\n"},
      {"case differs", KelpImage("113-d4120100-101"), 26,
       "    Bios P/N in File f.rom is   :    113-d4120100-101\n" + rom +
           "    ROM P/N and File P/N Comparison Failed\n"},
      {"no part number", KelpImage(""), 26, "BIOS P/N not found in f.rom\n"},
      {"empty", {}, 9, "File f.rom not found.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_.WriteFile("f.rom", c.file);
    EXPECT_EQ(Run(flashcmd::CmdCheckPartNumber, {"0", "f.rom"}), c.result);
    EXPECT_EQ(Text(), c.text);
  }
  EXPECT_EQ(Run(flashcmd::CmdCheckPartNumber, {"0"}), 1);
  EXPECT_EQ(Run(flashcmd::CmdCheckPartNumber, {"0", "f.rom", "x"}), 1);
  EXPECT_EQ(Run(flashcmd::CmdCheckPartNumber, {"1", "f.rom"}), 2);
  EXPECT_EQ(Text(), "Adapter not found\n");
}

}  // namespace
