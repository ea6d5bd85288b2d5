// The dispatcher over a table of recording handlers: which handler runs with which words, the
// usage line, the error-ID file, the exit code, and the stored command lines of a package.
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "commands/package.h"
#include "commands/table.h"
#include "support/package_bytes.h"

namespace fs = std::filesystem;
using flashcmd::CommandContext;
using flashcmd::CommandTableRow;

namespace {

std::vector<std::string> g_calls;

// Records "name:param,param" and returns the number its first parameter names (0 without).
int Record(const char* name, int count, char** params, CommandContext& ctx) {
  std::string call = name;
  call += ":";
  for (int i = 0; i < count; ++i) call += (i ? "," : "") + std::string(params[i]);
  if (ctx.embeddedLength)
    call += "+data(" +
            std::string(reinterpret_cast<const char*>(ctx.embeddedData),
                        static_cast<std::size_t>(ctx.embeddedLength)) +
            ")";
  g_calls.push_back(call);
  return count ? std::atoi(params[0]) : 0;
}
int Go(CommandContext& ctx, int n, char** p, const CommandTableRow*) {
  return Record("go", n, p, ctx);
}
int Check(CommandContext& ctx, int n, char** p, const CommandTableRow*) {
  return Record("check", n, p, ctx);
}

const CommandTableRow kTable[] = {
    {"go", "-go <result>", Go, nullptr},
    {"check", "", Check, "0XX01"},
    {"one", "-one <result>", Go, "0XX02", 1},  // passes over the words after its first
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Dispatcher : ::testing::Test {
  fs::path old = fs::current_path();
  fs::path dir = fs::temp_directory_path() /
                 ("romforge_dispatch_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  CommandContext ctx;
  flashcmd::CFlashCmd cmd;

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    flashcmd::LoadPackageFrom(ctx, flashcmd::ProgramPackageHeader(), nullptr, 0);
    flashcmd::CFlashCmd::Init(cmd);
    g_calls.clear();
  }
  void TearDown() override {
    flashcmd::CFlashCmd::Destroy(cmd);
    flashcmd::FreeCommandContext(&ctx);
    fs::current_path(old);
    fs::remove_all(dir);
  }
  int Run(std::vector<std::string> words) {
    words.insert(words.begin(), "/opt/romforge");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return flashcmd::RunCommandTable(ctx, static_cast<int>(argv.size()), argv.data(), cmd, kTable,
                                     3);
  }
};

TEST_F(Dispatcher, CommandLines) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> calls;
    std::string printed;
    int exit;
    const char* errorId;  // nullptr: no file
  };
  const Case cases[] = {
      {{"-go", "0", "x"}, {"go:0,x"}, "", 0, nullptr},
      {{"/GO", "0"}, {"go:0"}, "", 0, nullptr},  // slash and case
      {{"-go", "3"}, {"go:3"}, "", 3, nullptr},
      {{"-go", "4"}, {"go:4"}, "", 2, nullptr},
      {{"-go", "26"}, {"go:26"}, "", 1, nullptr},
      {{"go", "0"}, {}, "Invalid Command.\n", 1, nullptr},
      {{"-gone", "0"}, {}, "Invalid Command.\n", 1, nullptr},
      {{"0", "-go"}, {}, "Invalid Command.\n", 1, nullptr},
      {{"-go", "1"}, {"go:1"}, "Format: romforge -go <result>\n", 1, nullptr},
      // Options anywhere, also before the command word; option words are case-sensitive.
      {{"-ps", "-go", "0", "-LOG", "-d"}, {"go:0,-LOG"}, "", 0, nullptr},
      {{"-check", "0", "-ps"}, {"check:0"}, "", 0, "PASS"},
      {{"-check", "4", "-ps"}, {"check:4"}, "", 2, "PASS"},
      {{"-check", "26", "-ps"}, {"check:26"}, "\n   ERROR: 0XX01\n", 1, "0XX01\n"},
      {{"-check", "26"}, {"check:26"}, "\n   ERROR: 0XX01\n", 1, nullptr},
      // A usage error replaces an earlier "PASS" too (the empty usage text leaves the blank).
      {{"-check", "1", "-ps"}, {"check:1"}, "Format: romforge \n\n   ERROR: 0XX01\n", 1, "0XX01\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
    fs::remove("errorid.tmp");
    if (c.errorId) std::ofstream("errorid.tmp") << "stale";
    ctx.messageText[0] = '\0';
    ctx.messageLength = 0;
    g_calls.clear();
    EXPECT_EQ(Run(c.words), c.exit);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(flashcmd::GetMessageText(ctx), c.printed);
    if (c.errorId)
      EXPECT_EQ(ReadFile("errorid.tmp"), c.errorId);
    else
      EXPECT_FALSE(fs::exists("errorid.tmp"));
  }
}

// Standard output, the message text and the exit code are what a run without the extra words
// gives; each word the command passes over gets one line on standard error. An option's value
// word is the option's, and a row that refuses extra words itself tells nothing.
TEST_F(Dispatcher, WordsTheCommandPassesOverAreToldOnStandardError) {
  struct Case {
    std::vector<std::string> words;
    std::string call;
    int exit;
    std::vector<std::string> ignored;
  };
  const Case cases[] = {
      {{"-one", "0"}, "go:0", 0, {}},
      {{"-one", "0", "-retain_offset=0x1FF00", "-bogus"},
       "go:0,-retain_offset=0x1FF00,-bogus",
       0,
       {"-retain_offset=0x1FF00", "-bogus"}},
      {{"-one", "26", "x"}, "go:26,x", 1, {"x"}},
      {{"-one", "0", "-retries", "3", "-fa"}, "go:0,3", 0, {}},
      {{"-one", "0", "-retries=x"}, "go:0,-retries=x", 0, {"-retries=x"}},
      {{"-check", "0", "x"}, "check:0,x", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1] + " " + std::to_string(c.words.size()));
    ctx.messageText[0] = '\0';
    ctx.messageLength = 0;
    g_calls.clear();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int exit = Run(c.words);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit, c.exit);
    EXPECT_EQ(g_calls, std::vector<std::string>{c.call});
    std::string expected;
    for (const std::string& w : c.ignored)
      expected += "romforge: " + w + " ignored: neither a parameter of -one nor an option\n";
    EXPECT_EQ(err, expected);
    // Only what the line prints anyway: the invalid value's line and the failure's error ID.
    const std::string printed = std::string(c.exit ? "\n   ERROR: 0XX02\n" : "");
    if (c.words.back() == "-retries=x")
      EXPECT_EQ(out, "Invalid -retries entry\n");
    else
      EXPECT_EQ(out, printed);
    EXPECT_EQ(flashcmd::GetMessageText(ctx), out);
  }
}

// The command set's own rows: a command that passes over further words tells them, one that
// refuses them gives its usage line and tells nothing.
TEST_F(Dispatcher, CommandSetTellsTheWordsItsCommandsPassOver) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  const Case cases[] = {
      {{"-er", "0", "-bogus"}, "-bogus ignored: neither a parameter of -er nor an option\n"},
      {{"-cf", "none.rom", "1234", "x"}, "x ignored: neither a parameter of -cf nor an option\n"},
      {{"-p", "0", "none.rom", "-retain_offset=0x1FF00"},
       "-retain_offset=0x1FF00 ignored: neither a parameter of -p nor an option\n"},
      {{"/H", "x"}, "x ignored: neither a parameter of -h nor an option\n"},
      {{"-biosfileinfo", "none.rom", "x"}, ""},
      {{"-pak", "none.cfg", "x"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "/opt/romforge");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    flashcmd::RunCommandLine(ctx, static_cast<int>(argv.size()), argv.data(), cmd);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err.empty() ? "" : "romforge: " + c.err);
  }
}

// A log or error-ID file that cannot be created (here a folder of that name) leaves the run as
// it was and is named on standard error.
TEST_F(Dispatcher, LogAndErrorIdFilesThatCannotBeWrittenAreNamed) {
  fs::create_directory("romforge.log");
  fs::create_directory("errorid.tmp");
  for (const char* log : {"-log", "-logappend"}) {
    SCOPED_TRACE(log);
    ctx.messageText[0] = '\0';
    ctx.messageLength = 0;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Run({"-check", "26", log, "-ps"}), 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "romforge: cannot write romforge.log\nromforge: cannot write errorid.tmp\n");
    EXPECT_EQ(out, "\n   ERROR: 0XX01\n");
    EXPECT_EQ(ctx.log, nullptr);
    EXPECT_TRUE(fs::is_directory("romforge.log"));
    EXPECT_TRUE(fs::is_directory("errorid.tmp"));
  }
}

TEST_F(Dispatcher, NoCommandWordShowsTheHelpScreen) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Run({}), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("--- romforge v3.19 EXTERNAL ---\n-h, -?, /h, /?          Help", 0), 0u);
  // Standard input is no terminal here: every page break is printed, and none waits (the
  // pages after it follow at once).
  const std::string pageBreak = "press any key to continue\n";
  std::size_t breaks = 0;
  for (std::size_t at = out.find(pageBreak); at != std::string::npos;
       at = out.find(pageBreak, at + 1))
    ++breaks;
  EXPECT_EQ(breaks, 4u);
  EXPECT_NE(out.find("the expected checksum \n" + pageBreak + "-cr <Num> [Size] [Sum]"),
            std::string::npos);
  EXPECT_NE(out.find("*Use command -i to see the adapter numbers in the system.\n"),
            std::string::npos);
  EXPECT_STREQ(flashcmd::GetMessageText(ctx), "");  // the help is not part of the message
}

TEST_F(Dispatcher, LogHeaderShowsTheWordsWithoutOptions) {
  ctx.messageText[0] = '\0';
  EXPECT_EQ(Run({"-log", "-go", "0", "file", "-ps"}), 0);
  // A second "-log" keeps the open log (and so the first line's header).
  EXPECT_EQ(Run({"-go", "1", "-log"}), 1);
  flashcmd::FreeCommandContext(&ctx);
  std::string log = ReadFile("romforge.log");
#if defined(_WIN32)
  // The log is a text-mode stream: "\r\n" line ends on Windows.
  for (std::size_t at; (at = log.find("\r\n")) != std::string::npos;) log.erase(at, 1);
#endif
  const std::string dashes(77, '-');
  const std::string title =
      "        ------------------ romforge v3.19 EXTERNAL Log File ------------------\n";
  ASSERT_EQ(log.rfind(dashes + title + dashes + "\n", 0), 0u) << log;
  const std::size_t date = dashes.size() * 2 + title.size() + 1;
  ASSERT_GT(log.size(), date + 20);
  EXPECT_EQ(log[date + 4], '/');
  EXPECT_EQ(log.substr(date + 19, 44), "\nCommand Operation without options:-go0file\n");
  EXPECT_NE(log.find("Command Operation without options:-go1\nFormat: romforge -go <result>\n"),
            std::string::npos);
}

TEST_F(Dispatcher, ArgumentCountIsClampedTo32Words) {
  std::vector<std::string> words = {"-go", "0"};
  for (int i = 0; i < 40; ++i) words.push_back(std::to_string(i));
  EXPECT_EQ(Run(words), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  // 32 words: the program, "-go" and 30 parameters ("0" and 0..28).
  EXPECT_EQ(g_calls[0].substr(g_calls[0].rfind(',') + 1), "28");
}

struct Packaged : Dispatcher {
  void Load(const pkgtest::Package& p) {
    flashcmd::PackageHeader header;
    std::vector<std::uint8_t> file = p.Build(&header);
    auto image = std::make_unique<std::uint8_t[]>(file.size());
    std::memcpy(image.get(), file.data(), file.size());
    flashcmd::LoadPackageFrom(ctx, header, std::move(image), file.size());
  }
};

TEST_F(Packaged, StoredLinesRunInOrderUntilOneFails) {
  pkgtest::Package p;
  p.banner = "Update v1.0";
  p.data =
      "IMAGE-A"
      "IMAGE-B";
  p.commands = {{{"-go", "0", "-ps"}, 0, 7},
                {{"-check", "4"}, 7, 7},
                {{"-go", "26"}, 0, 0},
                {{"-go", "0"}, 0, 0}};
  Load(p);
  ASSERT_TRUE(ctx.packageValid);
  ::testing::internal::CaptureStdout();
  // The given words besides the program path are not used.
  EXPECT_EQ(Run({"-go", "3"}), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"go:0+data(IMAGE-A)", "check:4+data(IMAGE-B)", "go:26"}));
  EXPECT_STREQ(flashcmd::GetMessageText(ctx), "Update v1.0\n\n\n\n\n\n\n");
}

TEST_F(Packaged, RefusedPackagesAndRecords) {
  pkgtest::Package p;
  p.banner = "B";
  p.commands = {{{"-go", "0"}, 0, 0}, {{}, 0, 0}, {{"-go", "0"}, 0, 0}};
  Load(p);
  ASSERT_TRUE(ctx.packageValid);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"go:0"});
  EXPECT_STREQ(flashcmd::GetMessageText(ctx), "B\n\n\nPackage internal command parameter error.\n");

  p.corruptChecksum = true;
  Load(p);
  EXPECT_FALSE(ctx.packageValid);
  // Unmapped 26: the caller tells this apart from a failed command.
  EXPECT_EQ(Run({"-go", "0"}), 26);
  EXPECT_STREQ(flashcmd::GetMessageText(ctx), "Invalid package.\n");
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
