#pragma once
// One command handler run on a simulated PC: the command context the dispatcher hands over (the
// engine's lines routed through the log sink, the checks of a command line on) and a folder of
// its own for the files the command reads.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/context.h"
#include "commands/table.h"
#include "support/board_pc.h"
#include "support/handler_run.h"
#include "support/image_builder.h"

namespace cmdtest {

// The image, then 0xFF up to size (cut at size).
imagetest::Bytes Padded(const imagetest::Bytes& image, std::size_t size);

class CommandRun {
 public:
  explicit CommandRun(const std::string& devices, const char* typeTable = nullptr);
  CommandRun(const CommandRun&) = delete;
  CommandRun& operator=(const CommandRun&) = delete;

  BoardPc& Pc() { return pc_; }
  flashcmd::CFlashCmd& Cmd() { return pc_.Cmd(); }
  flashcmd::CommandContext& Ctx() { return run_.Ctx(); }
  // Everything printed so far.
  std::string Text() const { return run_.Text(); }
  void ClearText() { run_.ClearText(); }

  // Writes a file into the run's folder; returns its path.
  std::string File(const std::string& name, const imagetest::Bytes& bytes);
  std::string TextFile(const std::string& name, const std::string& text);
  // The chip of the board on `bus` holds the ROM, 0xFF after it.
  void Load(const imagetest::Bytes& rom, std::uint8_t bus = 1);
  // Every block-protect bit of the chip is set.
  bool Locked(std::uint8_t bus = 1);

  int Call(flashcmd::CommandHandler handler, std::vector<std::string> words);

 private:
  BoardPc pc_;
  HandlerRun run_;
};

}  // namespace cmdtest
