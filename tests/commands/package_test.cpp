// The packager on a stand-in program file (the header with its marker pair amid other bytes)
// and the loader's checks on packages built from the layout.
#include "commands/package.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "commands/table.h"
#include "support/package_bytes.h"

namespace fs = std::filesystem;
using flashcmd::CommandContext;
using flashcmd::PackageHeader;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A program file: 1000 bytes of code, the header as this program carries it, more bytes.
Bytes StandInProgram(std::size_t headers = 1) {
  Bytes file(1000, 0x90);
  std::uint8_t header[flashcmd::kPackageHeaderBytes];
  flashcmd::EncodePackageHeader(flashcmd::ProgramPackageHeader(), header);
  for (std::size_t i = 0; i < headers; ++i) file.insert(file.end(), header, header + sizeof header);
  file.resize(file.size() + 500, 0xCC);
  return file;
}

struct Packager : ::testing::Test {
  fs::path old = fs::current_path();
  fs::path dir = fs::temp_directory_path() /
                 ("romforge_pak_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  CommandContext ctx;

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    WriteBytes("prog.exe", StandInProgram());
    WriteBytes("a123.bin", Bytes{'A', '1', '2', '3'});
    WriteBytes("b.bin", Bytes{'B', 'B'});
    Reset();
  }
  void TearDown() override {
    flashcmd::FreeCommandContext(&ctx);
    fs::current_path(old);
    fs::remove_all(dir);
  }
  void Reset() {
    flashcmd::LoadPackageFrom(ctx, flashcmd::ProgramPackageHeader(), nullptr, 0);
    ctx.programPath = (dir / "prog.exe").string();
  }
  int Pack(const std::string& config) {
    std::ofstream("pak.cfg") << config;
    std::string name = "pak.cfg";
    char* params[] = {name.data()};
    ::testing::internal::CaptureStdout();
    const int r = flashcmd::CmdPackage(ctx, 1, params, flashcmd::kCommandTable);
    ::testing::internal::GetCapturedStdout();
    return r;
  }
  // Loads a written package as the packaged program would.
  void LoadWritten(const fs::path& file) {
    const Bytes bytes = ReadBytes(file);
    const Bytes program = StandInProgram();
    const std::size_t at = 1000;
    const PackageHeader h = flashcmd::DecodePackageHeader(bytes.data() + at);
    auto image = std::make_unique<std::uint8_t[]>(bytes.size());
    std::memcpy(image.get(), bytes.data(), bytes.size());
    flashcmd::LoadPackageFrom(ctx, h, std::move(image), bytes.size());
    // The program's own bytes are kept as they were, besides the header.
    EXPECT_TRUE(std::equal(program.begin(), program.begin() + at, bytes.begin()));
  }
};

TEST_F(Packager, HelpTextConfigurationAttachesTheFileToItsCommand) {
  ASSERT_EQ(Pack("outfile = update.exe\nbanner = \"Update v1.0\"\n\ninfile = a123.bin\n"
                 "command = -pa -padevid=715B infile\n"),
            0);
  EXPECT_STREQ(flashcmd::GetMessageText(ctx),
               "1 commands processed.\nPackage update.exe generated.\n");
  LoadWritten("update.exe");
  ASSERT_TRUE(ctx.packageValid);
  EXPECT_STREQ(flashcmd::PackageBanner(ctx), "Update v1.0");
  const PackageHeader& h = flashcmd::LoadedPackageHeader();
  EXPECT_EQ(h.commandCount, 1u);
  EXPECT_EQ(h.dataLength, 4u);
  const std::uint8_t* records = ctx.packageImage.get() + h.recordsOffset;
  EXPECT_EQ(records[0], 4);   // "-pa", "-padevid", "715B", "infile"
  EXPECT_EQ(records[16], 4);  // the data length
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(records + 24)), "-pa");
  EXPECT_EQ(std::memcmp(ctx.packageImage.get() + h.dataOffset, "A123", 4), 0);
}

TEST_F(Packager, InputsGoToConsecutiveOffsetsUnlessNoCommandUsedThem) {
  ASSERT_EQ(Pack("outfile = u.exe\nbanner = B\ninfile = a123.bin\ncommand = -p 0 infile\n"
                 "infile = b.bin\ncommand = -p 1 infile\n"),
            0);
  LoadWritten("u.exe");
  ASSERT_TRUE(ctx.packageValid);
  const PackageHeader& h = flashcmd::LoadedPackageHeader();
  EXPECT_EQ(h.dataLength, 6u);
  EXPECT_EQ(std::memcmp(ctx.packageImage.get() + h.dataOffset, "A123BB", 6), 0);

  Reset();
  ASSERT_EQ(Pack("outfile = v.exe\nbanner = B\ninfile = a123.bin\ninfile = b.bin\n"
                 "command = -p 0 infile\n"),
            0);
  LoadWritten("v.exe");
  ASSERT_TRUE(ctx.packageValid);
  EXPECT_EQ(flashcmd::LoadedPackageHeader().dataLength, 2u);
}

TEST_F(Packager, ConfigurationErrorsWriteNoPackage) {
  const std::string longName(64, 'n');
  struct Case {
    std::string config;
    std::string printed;
  };
  const Case cases[] = {
      {"outfile = u.exe\nbanner = B\ncommand = -p 0 infile\n", "Line 3: no infile data\n"},
      {"outfile\nbanner = B\nfoo = 1\ncommand\n//x command = -i\n",
       "Line 1: Invalid outfile entry\nLine 3: Invalid keyword \"foo\".\nLine 4: command line "
       "empty\n"},
      {"banner = B\ncommand = -i\n", "No outfile in config file.\n"},
      {"outfile = u.exe\ncommand = -i\n", "No banner in config file.\n"},
      {"outfile = u.exe\nbanner = B\n", "No command found in config file.\n"},
      {"outfile = u.exe\nbanner = B\ninfile = missing.bin\ncommand = -i\n",
       "Infile missing.bin not found.\n"},
      // Names that would be cut are refused.
      {"outfile = " + longName + "\nbanner = B\ncommand = -i\n", "Line 1: Invalid outfile entry\n"},
      {"outfile = u.exe\nbanner = \"" + std::string(128, 'b') + "\"\ncommand = -i\n",
       "Line 2: Invalid banner entry\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Reset();
    EXPECT_EQ(Pack(c.config), 26);
    EXPECT_EQ(flashcmd::GetMessageText(ctx), c.printed);
    EXPECT_FALSE(fs::exists("u.exe"));
  }
}

TEST_F(Packager, ProgramFilesItCannotPack) {
  const std::string config = "outfile = u.exe\nbanner = B\ncommand = -i\n";
  struct Case {
    Bytes program;
    int result;
    std::string printed;
  };
  const std::string path = (dir / "prog.exe").string();
  Bytes big = StandInProgram();
  big.resize(flashcmd::kPackageImageBytes + 1, 0);
  Bytes almost = StandInProgram();
  almost.resize(flashcmd::kPackageImageBytes - 20, 0);
  const Case cases[] = {
      {Bytes(67, 0), 9, "File " + path + " read failed.\n"},
      {Bytes(4096, 0), 26, "File " + path + " integrity check failed.\n"},
      // The marker pair must stand exactly once.
      {StandInProgram(2), 26, "File " + path + " integrity check failed.\n"},
      {big, 26, "File " + path + " is larger than 4194304 bytes.\n"},
      {almost, 26, "Package larger than 4194304 bytes.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    Reset();
    WriteBytes("prog.exe", c.program);
    EXPECT_EQ(Pack(config), c.result);
    EXPECT_EQ(flashcmd::GetMessageText(ctx), c.printed);
    EXPECT_FALSE(fs::exists("u.exe"));
  }
  Reset();
  ctx.packaged = 1;
  EXPECT_EQ(Pack(config), 26);
  EXPECT_STREQ(flashcmd::GetMessageText(ctx), "Package already exist.\n");
}

TEST(PackageLoader, RefusesPackagesWhoseFieldsPointOutside) {
  pkgtest::Package p;
  p.data = "DATA";
  p.commands = {{{"-p", "0", "infile"}, 0, 4}};
  PackageHeader good;
  const Bytes file = p.Build(&good);
  ASSERT_TRUE(flashcmd::ValidatePackage(good, file.data(), file.size()));
  struct Case {
    const char* name;
    std::function<void(PackageHeader&, Bytes&)> damage;
  };
  auto resum = [](PackageHeader& h, Bytes& f) {
    h.checksum = flashcmd::PackageChecksum(f.data() + h.packageOffset, h.packageLength);
  };
  const Case cases[] = {
      {"truncated", [](PackageHeader&, Bytes& f) { f.pop_back(); }},
      {"altered", [](PackageHeader&, Bytes& f) { f.back() ^= 1; }},
      {"no command",
       [&](PackageHeader& h, Bytes& f) {
         h.commandCount = 0;
         resum(h, f);
       }},
      {"count beyond the records",
       [&](PackageHeader& h, Bytes& f) {
         h.commandCount = 2;
         resum(h, f);
       }},
      {"huge count",
       [&](PackageHeader& h, Bytes& f) {
         h.commandCount = ~0ull;
         resum(h, f);
       }},
      {"length wraps",
       [&](PackageHeader& h, Bytes&) { h.packageLength = ~0ull - h.packageOffset + 2; }},
      {"records before the package",
       [&](PackageHeader& h, Bytes& f) {
         h.recordsOffset = h.packageOffset;
         resum(h, f);
       }},
      {"data outside",
       [&](PackageHeader& h, Bytes& f) {
         f[h.recordsOffset + 8] = 1;
         resum(h, f);
       }},
      {"unterminated word",
       [&](PackageHeader& h, Bytes& f) {
         f[h.dataOffset - 1] = 'x';
         resum(h, f);
       }},
      {"banner not terminated",
       [&](PackageHeader& h, Bytes& f) {
         f[h.recordsOffset - 1] = 'x';
         resum(h, f);
       }},
      {"markers left", [&](PackageHeader& h, Bytes&) { h.markerA = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageHeader h = good;
    Bytes f = file;
    c.damage(h, f);
    EXPECT_FALSE(flashcmd::ValidatePackage(h, f.data(), f.size()));
  }
}

TEST(PackageChecksum, AddsOrMixesByTheTopBitAndRotates) {
  const std::uint8_t one = 1;
  const std::uint32_t start = flashcmd::PackageChecksum(nullptr, 0);
  const std::uint32_t sum = (start & 0x80000000u) ? (start ^ 1) : (start + 1);
  EXPECT_EQ(flashcmd::PackageChecksum(&one, 1), sum >> 1 | sum << 31);
}

}  // namespace
