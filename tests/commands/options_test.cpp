// The option parser as a table: which words it takes out, what each sets, which values it
// refuses (leaving them on the line and changing nothing), and what one line resets.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "commands/context.h"
#include "commands/package.h"

namespace fs = std::filesystem;
using flash::CFlash;
using flashcmd::CFlashCmd;
using flashcmd::CommandContext;

namespace {

struct Options : ::testing::Test {
  CommandContext ctx;
  CFlashCmd cmd;
  fs::path old = fs::current_path();
  fs::path dir = fs::temp_directory_path() / "romforge_options_test";

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    flashcmd::LoadPackageFrom(ctx, flashcmd::ProgramPackageHeader(), nullptr, 0);
    CFlashCmd::Init(cmd);
    ctx.cmd = &cmd;
  }
  void TearDown() override {
    CFlashCmd::Destroy(cmd);
    flashcmd::FreeCommandContext(&ctx);
    fs::current_path(old);
    fs::remove_all(dir);
  }
  // The words left after the options.
  std::vector<std::string> Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "romforge");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const int n = flashcmd::ParseOptions(ctx, static_cast<int>(argv.size()), argv.data());
    return {argv.begin() + 1, argv.begin() + n};
  }
  std::vector<std::uint32_t> Excluded() {
    return {cmd.flash->excludedClasses.begin(),
            cmd.flash->excludedClasses.begin() + cmd.flash->excludedClassCount};
  }
};

using Words = std::vector<std::string>;

TEST_F(Options, EachOptionIsTakenOutAndApplied) {
  struct Case {
    Words words;
    Words left;
    std::function<bool(CommandContext&, CFlashCmd&, CFlash&)> holds;
    std::string printed = "";
  };
  const Case cases[] = {
      {{"-p", "0", "a.rom", "-d"},
       {"-p", "0", "a.rom"},
       [](auto&, auto& c, auto& f) { return c.verbose && f.debugLevel == 1; }},
      {{"-ps", "-fa", "-fp", "-i"},
       {"-i"},
       [](auto& x, auto& c, auto&) {
         return x.errorIdEnabled && !c.checkAlreadyProgrammed && !c.checkPartNumber &&
                c.checkSsid && c.checkMemSetting;
       }},
      {{"-sst", "-st", "-atmel"},
       {},
       [](auto&, auto& c, auto& f) {
         return c.forceSst && c.forceSt && c.forceAtmel && f.forceI2cMatch;
       }},
      {{"-padevid=0x715B", "-passid:0E3A", "-pasvid=1002"},
       {},
       [](auto&, auto& c, auto&) {
         return c.selectDeviceId == 0x715B && c.selectSsid == 0x0E3A && c.selectSvid == 0x1002;
       }},
      // The bare prefix takes the next word as its value and leaves it as a parameter.
      {{"-pa", "-padevid", "715B", "infile"},
       {"-pa", "715B", "infile"},
       [](auto&, auto& c, auto&) { return c.selectDeviceId == 0x715B; }},
      // ... and as the last word it has no value (nothing is read past the list).
      {{"-pa", "-padevid"},
       {"-pa", "-padevid"},
       [](auto&, auto& c, auto&) { return c.selectDeviceId == 0xFFFF; },
       "Invalid -padevid entry\n"},
      // A device ID wider than 16 bits must not wrap into "any adapter".
      {{"-padevid=1FFFF", "-pa", "a.rom"},
       {"-padevid=1FFFF", "-pa", "a.rom"},
       [](auto&, auto& c, auto&) { return c.selectDeviceId == 0xFFFF; },
       "Invalid -padevid entry\n"},
      {{"-passid=zz"},
       {"-passid=zz"},
       [](auto&, auto& c, auto&) { return c.selectSsid == 0xFFFF; },
       "Invalid -passid entry\n"},
      {{"-pavbpn=A,,B,012345678901234567890"},
       {},
       [](auto&, auto& c, auto&) {
         return c.selectPartNumberCount == 3 && std::string(c.selectPartNumbers[1]) == "B" &&
                std::string(c.selectPartNumbers[2]) == "0123456789012345";
       }},
      {{"-pavbpn=A,B,C,D,E,F,G,H,I,J,K"},
       {},
       [](auto&, auto& c, auto&) {
         return c.selectPartNumberCount == 10 && std::string(c.selectPartNumbers[9]) == "J";
       }},
      {{"-retries=12", "-siireset=7", "-siiuprog=0x0E"},
       {},
       [](auto&, auto& c, auto& f) {
         return c.retries == 12 && f.resetPin == 7 && f.programPin == 14;
       }},
      {{"-retries=70000", "-siireset"},
       {"-retries=70000", "-siireset"},
       [](auto&, auto& c, auto& f) { return c.retries == 0 && f.resetPin == 0xFFFFFFFF; },
       "Invalid -retries entry\n"},
      {{"-noverify", "-swspi", "-noaper", "-alignreg", "-si2c", "-retain_offset", "-quad_mode"},
       {},
       [](auto&, auto&, auto& f) {
         return !f.verifyAfterWrite && f.softwareSpi && f.noAperture && f.alignRegister &&
                f.serialI2c && f.retainOffset && f.quadMode;
       }},
      {{"-keepisrsn", "-keepprodsn", "-newbios", "-suppress", "-VEXA", "-checkTrust",
        "-excl_memtrain_dtable", "-scansii"},
       {},
       [](auto&, auto& c, auto& f) {
         return c.keepIsrSerial && c.keepProductionSerial && c.newBios && c.suppress &&
                c.makerMode && c.checkTrust && c.excludeMemTrain && f.forceI2cMatch;
       }},
      // Refused options say so on the console only.
      {{"-p", "0", "new.rom", "-f", "-fm", "-fs"},
       {"-p", "0", "new.rom"},
       [](auto&, auto&, auto&) { return true; }},
      // Case matters; a prefix option matches words that begin with its name.
      {{"-LOG", "-D", "-vexa"},
       {"-LOG", "-D", "-vexa"},
       [](auto& x, auto&, auto&) { return !x.log; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    TearDown();
    SetUp();
    EXPECT_EQ(Parse(c.words), c.left);
    EXPECT_TRUE(c.holds(ctx, cmd, *cmd.flash));
    EXPECT_EQ(flashcmd::GetMessageText(ctx), c.printed);
  }
}

TEST_F(Options, ExcludedClassLists) {
  Parse({"-ddc", "-oska+"});
  EXPECT_EQ(Excluded(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  TearDown();
  SetUp();
  Parse({"-oska+", "-ddc"});
  EXPECT_EQ(Excluded(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  TearDown();
  SetUp();
  Parse({"-ddc"});
  EXPECT_TRUE(Excluded().empty());
}

TEST_F(Options, SkipChecksumRanges) {
  CFlash& f = *cmd.flash;
  EXPECT_TRUE(Parse({"-skip_checksum=100,1FF,0x300,3ff"}).empty());
  EXPECT_EQ(f.skipCount, 6u);
  EXPECT_EQ(f.skipList[2], 0x100u);
  EXPECT_EQ(f.skipList[5], 0x3FFu);
  EXPECT_EQ(f.skipList[6], 0u);
  // A later option replaces the earlier ranges; the built-in range stays first.
  EXPECT_TRUE(Parse({"-skip_checksum=10,20"}).empty());
  EXPECT_EQ(f.skipCount, 4u);
  EXPECT_EQ(f.skipList[0], 0x1FF00u);
  EXPECT_EQ(f.skipList[3], 0x20u);
  EXPECT_EQ(f.skipList[4], 0u);
  // Odd counts, bad numbers and more values than the list holds change nothing.
  std::string many = "-skip_checksum=1";
  for (int i = 0; i < 29; ++i) many += ",1";
  for (const std::string& bad :
       {std::string("-skip_checksum=10"), std::string("-skip_checksum=1,zz"),
        std::string("-skip_checksum=1,2,"), many}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Parse({bad}), Words{bad});
    EXPECT_EQ(f.skipCount, 4u);
    EXPECT_EQ(f.skipList[3], 0x20u);
  }
  std::string full = "-skip_checksum=1";
  for (int i = 0; i < 27; ++i) full += ",1";
  EXPECT_TRUE(Parse({full}).empty());
  EXPECT_EQ(f.skipCount, 30u);
  EXPECT_EQ(f.skipList[30], 0u);
}

TEST_F(Options, EachLineStartsFromTheDefaultsButKeepsTheLists) {
  Parse({"-fa", "-ps", "-padevid=715B", "-pavbpn=X", "-excl_memtrain_dtable", "-oska+",
         "-quad_mode", "-retries=3"});
  Parse({});
  EXPECT_TRUE(cmd.checkAlreadyProgrammed);
  EXPECT_FALSE(ctx.errorIdEnabled);
  EXPECT_EQ(cmd.selectDeviceId, 0xFFFF);
  EXPECT_FALSE(cmd.excludeMemTrain);
  EXPECT_FALSE(cmd.flash->quadMode);
  EXPECT_EQ(cmd.retries, 0);
  EXPECT_EQ(cmd.selectPartNumberCount, 1u);
  EXPECT_EQ(Excluded().size(), 4u);
}

}  // namespace
