#pragma once
// The simulated desktop's journal: one line per call the program made into the desktop
// services, kept for tests and passed on to a sink (the scenario journal) as it is written.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class DesktopJournal {
 public:
  using Sink = std::function<void(const std::string&)>;
  void Write(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back(line);
    if (sink_) sink_(line);
  }
  void SetSink(Sink sink) {
    std::lock_guard<std::mutex> hold(lock_);
    sink_ = std::move(sink);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  Sink sink_;
};

// "0x1a2b" as the journal writes numbers.
std::string Hex(uint64_t value);

}  // namespace sim
