#include "support/fake_host.h"

#include <algorithm>

namespace updater_test {

platform::BoxAnswer FakeDialogs::MessageBox(const std::string& text, const std::string& caption,
                                            platform::BoxButtons buttons) {
  shown.push_back({caption, text, buttons});
  if (journal) journal->push_back("box " + caption);
  auto& queue = answers[caption];
  if (queue.empty()) return platform::BoxAnswer::kOk;
  auto answer = queue.front();
  queue.pop_front();
  return answer;
}

std::optional<std::string> MemFiles::Read(const std::string& path, uint64_t offset,
                                          uint64_t limit) {
  auto lock = locked.find(path);
  if (lock != locked.end() && lock->second > 0) {
    --lock->second;
    return std::nullopt;
  }
  auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  if (offset >= it->second.size()) return std::string();
  return it->second.substr(size_t(offset), size_t(limit));
}

std::optional<uint64_t> MemFiles::Size(const std::string& path) {
  auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return it->second.size();
}

bool MemFiles::Write(const std::string& path, const std::string& bytes) {
  if (journal) journal->push_back("write " + path);
  if (std::find(readOnly.begin(), readOnly.end(), path) != readOnly.end()) return false;
  files[path] = bytes;
  return true;
}

std::string FakeTextFiles::ToSystemCodePage(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (lost.find(c) != std::string::npos) c = '?';
  return out;
}

bool MemFiles::Remove(const std::string& path) {
  if (journal) journal->push_back("remove " + path);
  return files.erase(path) > 0;
}

bool FakeProcesses::RunCaptured(const std::string& application, const std::string& commandLine,
                                const std::function<void(const std::string&)>& onChunk) {
  if (journal) journal->push_back("run " + commandLine);
  // The batch named at the end of the command line, as the interpreter would find it.
  std::string path = commandLine.substr(commandLine.find("/c") + 2);
  if (!path.empty() && path.front() == '"') path = path.substr(1, path.size() - 2);
  auto batch = files_.files.find(path);
  runs.push_back({application, commandLine, batch == files_.files.end() ? "" : batch->second});
  std::string name = path.substr(path.find_last_of('\\') + 1);
  auto action = batches.find(name);
  if (action != batches.end()) {
    std::string piped = action->second(files_);
    if (!piped.empty()) onChunk(piped);
  }
  return true;
}

void* FakeModule::Symbol(const char* name) {
  auto it = symbols_.find(name);
  return it == symbols_.end() ? nullptr : it->second;
}

std::unique_ptr<platform::Module> FakeModules::Load(const std::string& fullPath) {
  loads.push_back(fullPath);
  if (journal) journal->push_back("load " + fullPath);
  auto it = libraries.find(fullPath);
  if (it == libraries.end()) return nullptr;
  return std::make_unique<FakeModule>(it->second);
}

void FakePower::ForcedRestart() {
  ++restarts;
  if (journal) journal->push_back("restart");
}

FakeHost::FakeHost() : host{dialogs, console, processes, modules, power, clock, files, text} {
  dialogs.journal = &journal;
  files.journal = &journal;
  processes.journal = &journal;
  modules.journal = &journal;
  power.journal = &journal;
}

}  // namespace updater_test
