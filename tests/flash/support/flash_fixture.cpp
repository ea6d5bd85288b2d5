#include "flash_fixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "flash/token_reader.h"

namespace flashtest {

DebugCapture::DebugCapture(flash::CFlash& ctx) {
  // Test processes run side by side: the name carries a token of this process, or two of them
  // would write and remove one debug file.
  static std::atomic<int> serial{0};
  static const std::string process =
      std::to_string(std::random_device{}()) + "-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  path_ = std::filesystem::temp_directory_path() /
          ("romforge-flash-test-" + process + "-" + std::to_string(serial++) + ".dbg");
  std::filesystem::remove(path_);
  ctx.debugLevel = 1;
  ctx.debugPath = path_.string();
}

DebugCapture::~DebugCapture() {
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

std::string DebugCapture::Text() const {
  std::ifstream in(path_, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  // Text-mode files on Windows end their lines with CR LF.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

void DebugCapture::Clear() const {
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

std::unique_ptr<flash::CFlash> MakeContext(const char* text) {
  auto ctx = std::make_unique<flash::CFlash>();
  if (text) {
    flash::StringTextStream stream(text);
    flash::CFlash::Init(*ctx, &stream);
  } else {
    flash::CFlash::Init(*ctx);
  }
  return ctx;
}

}  // namespace flashtest
