#pragma once
// A desktop whose files, search path, affinity and message boxes a test scripts; every call
// that changes something is recorded.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"

namespace guitest {

// Files of one directory and of the search path; FindFiles matches '?' against one character.
class FakeDesktop : public platform::Desktop {
 public:
  std::vector<std::string> files;  // in the program directory, in listing order
  std::map<std::string, std::string> onSearchPath;
  std::vector<std::string> searched, loaded;
  std::string language = "ENU";

  static bool Matches(const std::string& pattern, const std::string& name);
  std::string ModulePath() override { return "C:\\app\\romforgeWin.exe"; }
  std::string CommandLine() override { return {}; }
  std::string LanguageAbbreviation() override { return language; }
  std::vector<std::string> FindFiles(const std::string& dir, const std::string& pattern) override {
    searched.push_back(dir + pattern);
    std::vector<std::string> out;
    for (const std::string& f : files)
      if (Matches(pattern, f)) out.push_back(f);
    return out;
  }
  std::optional<std::string> FindOnSearchPath(const std::string& name) override {
    auto it = onSearchPath.find(name);
    if (it == onSearchPath.end()) return std::nullopt;
    return it->second;
  }
  platform::ModuleHandle LoadResourceLibrary(const std::string& path) override {
    loaded.push_back(path);
    return reinterpret_cast<platform::ModuleHandle>(loaded.size());
  }
  void FreeResourceLibrary(platform::ModuleHandle) override {}
  bool CreateInstanceMutex(const std::string&) override { return true; }
  void ReleaseInstanceMutex() override {}
  std::vector<std::string> boxes;  // "caption|text|type"
  int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t type) override {
    boxes.push_back(caption + "|" + text + "|" + std::to_string(type));
    return 1;
  }
  bool SetRealtimePriority() override { return true; }
  uint64_t processMask = 1;
  bool ProcessAffinity(uint64_t* process, uint64_t* system) override {
    *process = processMask;
    *system = ~uint64_t(0);
    return true;
  }
  // Affinity requests by thread: the constructing thread's and the worker's.
  std::mutex lock;
  std::vector<std::pair<bool, uint64_t>> affinity;  // (from the test's thread, mask)
  std::thread::id testThread = std::this_thread::get_id();
  std::atomic<int> raised{0};
  bool SetThreadAffinity(uint64_t mask) override {
    std::lock_guard<std::mutex> hold(lock);
    affinity.push_back({std::this_thread::get_id() == testThread, mask});
    return true;
  }
  void RaiseThreadPriority() override { ++raised; }
  bool ChangeDirectory(const std::string&) override { return false; }
};

}  // namespace guitest
