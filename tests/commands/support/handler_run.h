#pragma once
// A command context over a simulated PC for calling the command handlers directly, run in a
// fresh working directory of its own (removed afterwards), with helpers for the files the
// handlers read and write.
#include <filesystem>
#include <string>
#include <vector>

#include "commands/table.h"
#include "support/board_pc.h"
#include "support/image_builder.h"

namespace cmdtest {

class HandlerRun {
 public:
  explicit HandlerRun(BoardPc& pc);
  ~HandlerRun();
  HandlerRun(const HandlerRun&) = delete;
  HandlerRun& operator=(const HandlerRun&) = delete;

  // Calls the handler with these parameter words (the words after the command word); the
  // message text starts empty for each call.
  int Run(flashcmd::CommandHandler handler, const std::vector<std::string>& params);
  // As Run, but the text keeps what earlier calls printed.
  int Append(flashcmd::CommandHandler handler, const std::vector<std::string>& params);
  void ClearText();
  std::string Text() const { return ctx_.messageText; }
  flashcmd::CommandContext& Ctx() { return ctx_; }

  void WriteFile(const std::string& name, const imagetest::Bytes& bytes) const;
  imagetest::Bytes ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The file's path in the run's folder.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  flashcmd::CommandContext ctx_;
  flashcmd::LogSink sink_;
  std::vector<std::string> words_;
  TextSink* previousOut_ = nullptr;
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace cmdtest
