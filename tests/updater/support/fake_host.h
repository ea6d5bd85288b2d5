#pragma once
// Journaling stand-ins for the updater's services: boxes answered from a script, console lines,
// a program folder in memory whose batch runs a test-supplied action, libraries made of
// test functions, a virtual clock and a restart that is only recorded.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/host.h"

namespace updater_test {

struct Box {
  std::string caption;
  std::string text;
  platform::BoxButtons buttons;
};

class FakeDialogs final : public platform::Dialogs {
 public:
  platform::BoxAnswer MessageBox(const std::string& text, const std::string& caption,
                                 platform::BoxButtons buttons) override;
  std::vector<Box> shown;
  // Answers by caption; a caption with no answer left gets OK.
  std::map<std::string, std::deque<platform::BoxAnswer>> answers;
  std::vector<std::string>* journal = nullptr;
};

class FakeConsole final : public platform::Console {
 public:
  void Out(const std::string& text) override { out += text; }
  void Err(const std::string& text) override { err += text; }
  void Debug(const std::string& text) override { debug += text; }
  std::string out, err, debug;
};

class MemFiles final : public updater::Files {
 public:
  std::optional<std::string> Read(const std::string& path, uint64_t offset,
                                  uint64_t limit) override;
  std::optional<uint64_t> Size(const std::string& path) override;
  bool Write(const std::string& path, const std::string& bytes) override;
  bool Remove(const std::string& path) override;
  std::map<std::string, std::string> files;
  std::map<std::string, int> locked;  // failed opens left per path
  std::vector<std::string> readOnly;
  std::vector<std::string>* journal = nullptr;
};

// The system's code pages as a table: the bytes in `lost` are missing from the system's code
// page and come out as '?'; `readsAlike` is the interpreter's verdict on any text.
class FakeTextFiles final : public platform::TextFiles {
 public:
  explicit FakeTextFiles(MemFiles& files) : files_(files) {}
  std::string ToSystemCodePage(const std::string& text) override;
  bool InterpreterReadsAlike(const std::string&) override { return readsAlike; }
  bool WriteUnshared(const std::string& path, const std::string& bytes) override {
    return files_.Write(path, bytes);
  }
  std::string lost;
  bool readsAlike = true;

 private:
  MemFiles& files_;
};

// A batch run: the command line and what the batch contained when it ran.
struct BatchRun {
  std::string application;
  std::string commandLine;
  std::string batch;
};

class FakeProcesses final : public platform::Processes {
 public:
  explicit FakeProcesses(MemFiles& files) : files_(files) {}
  std::string ModuleFileName() override { return moduleFileName; }
  std::string SystemDirectory() override { return systemDirectory; }
  bool RunCaptured(const std::string& application, const std::string& commandLine,
                   const std::function<void(const std::string&)>& onChunk) override;
  std::string moduleFileName = "C:\\Tools\\Update\\Quillon.exe";
  std::string systemDirectory = "C:\\windows\\system32";
  // Runs in place of the interpreter for a batch file name; returns what goes to the pipe.
  std::map<std::string, std::function<std::string(MemFiles&)>> batches;
  std::vector<BatchRun> runs;
  std::vector<std::string>* journal = nullptr;

 private:
  MemFiles& files_;
};

class FakeModule final : public platform::Module {
 public:
  explicit FakeModule(std::map<std::string, void*> symbols) : symbols_(std::move(symbols)) {}
  void* Symbol(const char* name) override;

 private:
  std::map<std::string, void*> symbols_;
};

class FakeModules final : public platform::ModuleLoader {
 public:
  std::unique_ptr<platform::Module> Load(const std::string& fullPath) override;
  std::map<std::string, std::map<std::string, void*>> libraries;
  std::vector<std::string> loads;
  std::vector<std::string>* journal = nullptr;
};

class FakePower final : public platform::Power {
 public:
  void ForcedRestart() override;
  int restarts = 0;
  std::vector<std::string>* journal = nullptr;
};

class VirtualClock final : public platform::Clock {
 public:
  uint64_t PerformanceCounter() override { return nowMs * 1000; }
  uint64_t PerformanceFrequency() override { return 1000000; }
  uint32_t MillisecondsSinceStart() override { return uint32_t(nowMs); }
  void SleepMs(uint32_t ms) override { nowMs += ms; }
  uint64_t nowMs = 0;
};

// All of it, wired into one updater::Host, with one journal of what the updater did in order.
struct FakeHost {
  FakeHost();
  FakeDialogs dialogs;
  FakeConsole console;
  MemFiles files;
  FakeTextFiles text{files};
  FakeProcesses processes{files};
  FakeModules modules;
  FakePower power;
  VirtualClock clock;
  updater::Host host;
  std::vector<std::string> journal;
};

}  // namespace updater_test
