#include <windows.h>

#include <cstdio>

#include "platform/win32_programs.h"

namespace platform::win32 {
namespace {

class StdStreams final : public Console {
 public:
  void Out(const std::string& text) override { Write(stdout, text); }
  void Err(const std::string& text) override { Write(stderr, text); }
  void Debug(const std::string& text) override { OutputDebugStringA(text.c_str()); }

 private:
  // Flushed at once: the interpreter started later shares the console, and its lines must
  // come after ours.
  static void Write(FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
  }
};

}  // namespace

Console& SystemConsole() {
  static StdStreams streams;
  return streams;
}

}  // namespace platform::win32
