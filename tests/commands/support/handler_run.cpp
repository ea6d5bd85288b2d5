#include "support/handler_run.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace cmdtest {

HandlerRun::HandlerRun(BoardPc& pc) : sink_(ctx_) {
  ctx_.imageBuffer = std::make_unique<std::uint8_t[]>(flashcmd::kImageBufferBytes);
  ctx_.cmd = &pc.Cmd();
  previousOut_ = pc.Cmd().out;
  pc.Cmd().out = &sink_;
  // Test processes run side by side and a stack address repeats across them: the name carries
  // a token of this process too, or one process would remove another's working directory.
  static std::atomic<int> serial{0};
  static const std::string process =
      std::to_string(std::random_device{}()) + "-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  dir_ = std::filesystem::temp_directory_path() /
         ("romforge-handler-" + process + "-" + std::to_string(serial++));
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
}

HandlerRun::~HandlerRun() {
  ctx_.cmd->out = previousOut_;
  flashcmd::FreeCommandContext(&ctx_);
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(dir_, ec);
}

int HandlerRun::Run(flashcmd::CommandHandler handler, const std::vector<std::string>& params) {
  ClearText();
  return Append(handler, params);
}

int HandlerRun::Append(flashcmd::CommandHandler handler, const std::vector<std::string>& params) {
  // The words outlive the call: a handler may keep a pointer into them in the context.
  words_ = params;
  std::vector<char*> argv;
  for (std::string& w : words_) argv.push_back(w.data());
  argv.push_back(nullptr);
  return handler(ctx_, int(params.size()), argv.data(), nullptr);
}

void HandlerRun::ClearText() {
  ctx_.messageLength = 0;
  ctx_.messageText[0] = '\0';
}

void HandlerRun::WriteFile(const std::string& name, const imagetest::Bytes& bytes) const {
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

imagetest::Bytes HandlerRun::ReadFile(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  return imagetest::Bytes(std::istreambuf_iterator<char>(in), {});
}

bool HandlerRun::Exists(const std::string& name) const {
  return std::filesystem::exists(dir_ / name);
}

}  // namespace cmdtest
