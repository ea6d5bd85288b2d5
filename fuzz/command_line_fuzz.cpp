// Arbitrary word lists (one word per line of the input) through the option parser and the
// dispatcher, on an adapter-operations object whose flash context is in image mode and a PC
// without a driver, so that nothing reaches hardware. Files the commands write land in a
// scratch folder.
//
// The adapter-operations object and its flash context are set up once per process (building
// the ROM type index is most of the cost of a run otherwise) and carry over from one input to
// the next, as they do from one command to the next of a command package; each input gets a
// fresh command context.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "commands/package.h"
#include "commands/table.h"
#include "flash/hardware_ops.h"
#include "fuzz/quiet.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::QuietByDefault(argc, argv);
  const auto dir = std::filesystem::temp_directory_path() / "romforge-command-line-fuzz";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  // The command layer prints every line; the fuzzer has no use for them.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  if (!std::freopen("/dev/null", "r", stdin)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words = {"romforge"};
  std::string word;
  for (std::size_t i = 0; i < size && words.size() < 40; ++i) {
    if (data[i] == '\n') {
      words.push_back(word);
      word.clear();
    } else if (data[i] != 0) {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());

  static flashcmd::CFlashCmd& cmd = *[] {
    auto* c = new flashcmd::CFlashCmd;
    flashcmd::CFlashCmd::Init(*c);
    flash::InstallImageOps(*c->flash);
    return c;
  }();
  // The context's 1 MiB image buffer is the same from one input to the next.
  static std::unique_ptr<std::uint8_t[]> imageBuffer;
  flashcmd::CommandContext ctx;
  ctx.imageBuffer = std::move(imageBuffer);
  flashcmd::LoadPackageFrom(ctx, flashcmd::ProgramPackageHeader(), nullptr, 0);
  flashcmd::RunCommandLine(ctx, static_cast<int>(argv.size()), argv.data(), cmd);
  imageBuffer = std::move(ctx.imageBuffer);
  flashcmd::FreeCommandContext(&ctx);
  return 0;
}
