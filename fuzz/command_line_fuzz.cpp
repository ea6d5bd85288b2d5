// Arbitrary word lists (one word per line of the input) through the option parser and the
// dispatcher, on an adapter-operations object whose flash context is in image mode and a PC
// without a driver, so that nothing reaches hardware. Files the commands write land in a
// scratch folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "flash/hardware_ops.h"
#include "flashcmd/command_table.h"
#include "flashcmd/flash_cmd.h"
#include "flashcmd/package.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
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

  flashcmd::CommandContext ctx;
  flashcmd::LoadPackageFrom(ctx, flashcmd::ProgramPackageHeader(), nullptr, 0);
  flashcmd::CFlashCmd cmd;
  flashcmd::CFlashCmd::Init(cmd);
  flash::InstallImageOps(*cmd.flash);
  flashcmd::RunCommandLine(ctx, static_cast<int>(argv.size()), argv.data(), cmd);
  flashcmd::CFlashCmd::Destroy(cmd);
  flashcmd::FreeCommandContext(&ctx);
  return 0;
}
