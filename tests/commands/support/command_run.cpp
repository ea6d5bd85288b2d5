#include "support/command_run.h"

#include <algorithm>

namespace cmdtest {

imagetest::Bytes Padded(const imagetest::Bytes& image, std::size_t size) {
  imagetest::Bytes out(size, 0xFF);
  std::copy(image.begin(), image.begin() + std::min(image.size(), size), out.begin());
  return out;
}

CommandRun::CommandRun(const std::string& devices, const char* typeTable)
    : pc_(devices, typeTable), run_(pc_) {
  // What the option parser leaves for a command line without options.
  pc_.Cmd().force = 0;
}

std::string CommandRun::File(const std::string& name, const imagetest::Bytes& bytes) {
  run_.WriteFile(name, bytes);
  return run_.Path(name);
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
  return run_.Append(handler, words);
}

}  // namespace cmdtest
