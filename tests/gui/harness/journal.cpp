/*
 * Appends lines to one file under a lock, and wraps a platform::Desktop so that selected calls
 * leave a line while every call still reaches the wrapped object. OpenJournal has to come first,
 * because Journal silently drops lines while no file is open. The application and the driver
 * thread share the file, so its line order shows how their actions interleaved.
 */
#include "journal.h"

#include <cstdio>
#include <mutex>

namespace harness {
namespace {

// Guards journalFile for opening and writing. It is not recursive, so Journal must not be called
// while it is held.
std::mutex journalLock;
std::FILE* journalFile = nullptr;

class Journalled final : public platform::Desktop {
 public:
  explicit Journalled(platform::Desktop& real) : real_(real) {}
  std::string ModulePath() override { return real_.ModulePath(); }
  std::string CommandLine() override { return real_.CommandLine(); }
  std::string LanguageAbbreviation() override { return real_.LanguageAbbreviation(); }
  std::vector<std::string> FindFiles(const std::string& d, const std::string& p) override {
    Journal("find-files " + p);
    return real_.FindFiles(d, p);
  }
  std::optional<std::string> FindOnSearchPath(const std::string& name) override {
    Journal("search-path " + name);
    return real_.FindOnSearchPath(name);
  }
  // Journalled after the call, since the line carries the outcome.
  platform::ModuleHandle LoadResourceLibrary(const std::string& path) override {
    platform::ModuleHandle h = real_.LoadResourceLibrary(path);
    Journal("load-resource-library " + path + (h ? " ok" : " failed"));
    return h;
  }
  void FreeResourceLibrary(platform::ModuleHandle m) override {
    Journal("free-resource-library");
    real_.FreeResourceLibrary(m);
  }
  bool CreateInstanceMutex(const std::string& name) override {
    const bool created = real_.CreateInstanceMutex(name);
    Journal("mutex " + name + (created ? " created" : " exists"));
    return created;
  }
  void ReleaseInstanceMutex() override {
    Journal("mutex released");
    real_.ReleaseInstanceMutex();
  }
  // Journalled before the call, which may block until the box is answered. The type is written in
  // decimal: MB_ICONERROR (0x10) appears as type=16.
  int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t type) override {
    Journal("message-box caption=\"" + caption + "\" type=" + std::to_string(type) + " text=\"" +
            text + "\"");
    return real_.ShowMessageBox(text, caption, type);
  }
  int ShowOwnedMessageBox(platform::WindowHandle owner, const std::string& text,
                          const std::string& caption, uint32_t type) override {
    Journal("message-box caption=\"" + caption + "\" type=" + std::to_string(type) + " text=\"" +
            text + "\" owner=" + (owner ? "window" : "none"));
    return real_.ShowOwnedMessageBox(owner, text, caption, type);
  }
  bool SetRealtimePriority() override {
    Journal("priority realtime");
    return real_.SetRealtimePriority();
  }
  bool ProcessAffinity(uint64_t* p, uint64_t* s) override { return real_.ProcessAffinity(p, s); }
  bool SetThreadAffinity(uint64_t mask) override {
    Journal("thread-affinity " + std::to_string(mask));
    return real_.SetThreadAffinity(mask);
  }
  void RaiseThreadPriority() override { real_.RaiseThreadPriority(); }
  bool ChangeDirectory(const std::string& path) override {
    Journal("change-directory " + path);
    return real_.ChangeDirectory(path);
  }

 private:
  platform::Desktop& real_;
};

}  // namespace

// Mode "wb" empties an existing file and keeps "\n" as a single byte. A failed open leaves the
// pointer null, which turns journalling off.
void OpenJournal(const std::string& path) {
  std::lock_guard<std::mutex> hold(journalLock);
  journalFile = std::fopen(path.c_str(), "wb");
}

// Flushes each line so that it is already out of the C buffer if ExitProcess or _Exit ends the
// run.
void Journal(const std::string& line) {
  std::lock_guard<std::mutex> hold(journalLock);
  if (journalFile == nullptr) return;
  std::fprintf(journalFile, "%s\n", line.c_str());
  std::fflush(journalFile);
}

// The static wrapper binds to the first call's argument, which must outlive it; later arguments
// are ignored.
platform::Desktop& JournalledDesktop(platform::Desktop& real) {
  static Journalled desktop(real);
  return desktop;
}

}  // namespace harness
