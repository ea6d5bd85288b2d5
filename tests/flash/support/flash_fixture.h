#pragma once
// Shared pieces of the flash tests: a context on the heap (it is large), and a debug file in
// the temporary folder whose lines a test can read back.
#include <filesystem>
#include <memory>
#include <string>

#include "flash/flash_context.h"

namespace flashtest {

// A debug file of its own for one test; removed again at the end.
class DebugCapture {
 public:
  explicit DebugCapture(flash::CFlash& ctx);
  ~DebugCapture();
  std::string Text() const;
  void Clear() const;

 private:
  std::filesystem::path path_;
};

// A context after CFlash::Init (built-in table unless `text` is given).
std::unique_ptr<flash::CFlash> MakeContext(const char* text = nullptr);

}  // namespace flashtest
