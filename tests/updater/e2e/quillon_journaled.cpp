// The updater over the system's processes, libraries and files, with its boxes answered from
// "quillon.answers" beside it and every box, the restart request and the exit code journaled to
// "quillon.journal" there; the restart is never carried out. What goes to the debugger output
// (the interpreter's captured output among it) is also appended to "quillon.debug". A line
// "clock virtual" in the answers makes its pauses cost no time.
#include <cstdio>
#include <string>

#include "double_files.h"
#include "platform/win32.h"
#include "platform/win32_programs.h"
#include "updater/quillon.h"

namespace {

std::string Folder() {
  return doubles::FolderOf(reinterpret_cast<const void*>(&Folder));
}

void Journal(const std::string& line) {
  doubles::WriteWhole(Folder() + "quillon.journal", line + "\n", "ab");
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out.push_back(c);
  }
  return out;
}

class ScriptedBoxes final : public platform::Dialogs {
 public:
  explicit ScriptedBoxes(std::string answers) : answers_(std::move(answers)) {}
  platform::BoxAnswer MessageBox(const std::string& text, const std::string& caption,
                                 platform::BoxButtons) override {
    Journal("box " + caption + "|" + Escaped(text));
    return doubles::Setting(answers_, "cancel " + caption).empty() ? platform::BoxAnswer::kOk
                                                                   : platform::BoxAnswer::kCancel;
  }

 private:
  std::string answers_;
};

class RecordedPower final : public platform::Power {
 public:
  void ForcedRestart() override { Journal("restart"); }
};

class RecordedConsole final : public platform::Console {
 public:
  explicit RecordedConsole(platform::Console& real) : real_(real) {}
  void Out(const std::string& text) override { real_.Out(text); }
  void Err(const std::string& text) override { real_.Err(text); }
  void Debug(const std::string& text) override {
    doubles::WriteWhole(Folder() + "quillon.debug", text, "ab");
    real_.Debug(text);
  }

 private:
  platform::Console& real_;
};

class FreeClock final : public platform::Clock {
 public:
  uint64_t PerformanceCounter() override { return now_ * 1000; }
  uint64_t PerformanceFrequency() override { return 1000000; }
  uint32_t MillisecondsSinceStart() override { return uint32_t(now_); }
  void SleepMs(uint32_t ms) override { now_ += ms; }

 private:
  uint64_t now_ = 0;
};

}  // namespace

int main() {
  std::string answers;
  doubles::ReadWhole(Folder() + "quillon.answers", answers);
  ScriptedBoxes boxes(answers);
  RecordedPower power;
  FreeClock freeClock;
  platform::Services services = platform::win32::SystemServices();
  platform::Clock& clock =
      doubles::Setting(answers, "clock") == "virtual" ? freeClock : *services.clock;
  updater::StdFiles files;
  RecordedConsole console(platform::win32::SystemConsole());
  updater::Host host{boxes,
                     console,
                     platform::win32::SystemProcesses(),
                     platform::win32::SystemModuleLoader(),
                     power,
                     clock,
                     files,
                     platform::win32::SystemTextFiles()};
  int code = updater::Quillon(host).Run();
  Journal("exit " + std::to_string(code));
  return code;
}
