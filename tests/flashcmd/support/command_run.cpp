#include "support/command_run.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>

namespace cmdtest {

namespace fs = std::filesystem;

imagetest::Bytes Padded(const imagetest::Bytes& image, std::size_t size) {
  imagetest::Bytes out(size, 0xFF);
  std::copy(image.begin(), image.begin() + std::min(image.size(), size), out.begin());
  return out;
}

CommandRun::CommandRun(const std::string& devices, const char* typeTable)
    : pc_(devices, typeTable), sink_(ctx_) {
  ctx_.imageBuffer = std::make_unique<std::uint8_t[]>(flashcmd::kImageBufferBytes);
  ctx_.cmd = &pc_.Cmd();
  pc_.Cmd().out = &sink_;
  // What the option parser leaves for a command line without options.
  pc_.Cmd().force = 0;
  static std::atomic<int> serial{0};
  dir_ = fs::temp_directory_path() /
         ("romforge-cmd-run-" + std::to_string(reinterpret_cast<std::uintptr_t>(this) & 0xFFFFFF) +
          "-" + std::to_string(serial++));
  fs::create_directories(dir_);
}

CommandRun::~CommandRun() {
  flashcmd::FreeCommandContext(&ctx_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void CommandRun::ClearText() {
  ctx_.messageText[0] = '\0';
  ctx_.messageLength = 0;
}

std::string CommandRun::File(const std::string& name, const imagetest::Bytes& bytes) {
  const std::string path = (dir_ / name).string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

std::string CommandRun::TextFile(const std::string& name, const std::string& text) {
  return File(name, imagetest::Bytes(text.begin(), text.end()));
}

void CommandRun::Load(const imagetest::Bytes& rom, std::uint8_t bus) {
  auto& chip = pc_.Chip(bus).Contents();
  const imagetest::Bytes padded = Padded(rom, chip.size());
  std::copy(padded.begin(), padded.end(), chip.begin());
}

bool CommandRun::Locked(std::uint8_t bus) {
  auto& chip = pc_.Chip(bus);
  return (chip.Status() & chip.Part().bpMask) == chip.Part().bpMask;
}

int CommandRun::Call(flashcmd::CommandHandler handler, std::vector<std::string> words) {
  words_ = std::move(words);
  std::vector<char*> params;
  for (std::string& w : words_) params.push_back(w.data());
  return handler(ctx_, int(params.size()), params.data(), nullptr);
}

}  // namespace cmdtest
