#pragma once
// The console program's own output streams and the debugger output.
#include <string>

namespace platform {

class Console {
 public:
  virtual ~Console() = default;
  virtual void Out(const std::string& text) = 0;
  virtual void Err(const std::string& text) = 0;
  virtual void Debug(const std::string& text) = 0;
};

}  // namespace platform
