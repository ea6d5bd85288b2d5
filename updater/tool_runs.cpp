#include <string>

#include "updater/batch_texts.h"
#include "updater/quillon.h"

namespace updater {
namespace {

constexpr int kOpenTries = 4;
constexpr uint32_t kOpenRetryPauseMs = 100;
// More than any tool run writes; the output of older runs lies before the part that is read.
constexpr uint64_t kOutputReadMax = 1024 * 1024;

}  // namespace

std::string Quillon::GetModuleDirectory() {
  std::string path = host_.processes.ModuleFileName();
  if (path.size() > 260) path.resize(260);
  return DirectoryOfPath(path);
}

// The interpreter comes from the system directory: the search order would look in the program's
// own folder first, where anything may lie beside the images.
void Quillon::RunCommandCaptured(const std::string& batchPath) {
  std::string system = host_.processes.SystemDirectory();
  if (system.empty()) return;
  host_.processes.RunCaptured(system + "\\cmd.exe", InterpreterCommandLine(batchPath),
                              [this](const std::string& chunk) {
                                std::string text = chunk.substr(0, chunk.find('\0'));
                                host_.clock.SleepMs(100);
                                host_.console.Debug(text);
                              });
}

void Quillon::WriteTextFile(const std::string& path, const std::string& text) {
  host_.text.WriteUnshared(path, host_.text.ToSystemCodePage(text));
}

bool Quillon::IsBatchSafe(const std::string& directory) {
  std::string written = host_.text.ToSystemCodePage(directory);
  return IsBatchSafeDirectory(directory, written, host_.text.InterpreterReadsAlike(written));
}

std::string Quillon::ReadFromFile(const std::string& path, uint64_t sizeBefore) {
  host_.console.Debug(path + "\n");
  for (int attempt = 1; attempt <= kOpenTries; ++attempt) {
    auto size = host_.files.Size(path);
    // A file that shrank was replaced: all of it is this run's.
    uint64_t offset = size && *size >= sizeBefore ? sizeBefore : 0;
    auto bytes = size ? host_.files.Read(path, offset, kOutputReadMax) : std::nullopt;
    if (!bytes) {
      host_.console.Debug("ReadFromFile() = Open Fail\n");
      if (attempt < kOpenTries) host_.clock.SleepMs(kOpenRetryPauseMs);
      continue;
    }
    host_.console.Debug("ReadFromFile() = SeekToBegin Finish\n");
    std::string text = bytes->substr(0, bytes->find('\0'));
    host_.console.Debug("ReadFromFile() = Close Finish\n");
    return text;
  }
  return "NULL";
}

void Quillon::InstallToolDriver() {
  std::string directory = GetModuleDirectory();
  const char kFailure[] =
      "Fail to install VexaTool Driver!\n Press enter or close window to exit and reinstall";
  if (!IsBatchSafe(directory)) EndProgram("ERROR", kFailure);
  std::string batch = directory + kToolBatch;
  std::string output = directory + kToolOutput;
  WriteTextFile(batch, ToolDriverBatch(directory));
  host_.console.Out("Please Wait,Tool Driver Is Installing...... \n");
  uint64_t sizeBefore = host_.files.Size(output).value_or(0);
  RunCommandCaptured(batch);
  host_.files.Remove(batch);
  std::string text = ReadFromFile(output, sizeBefore);
  if (text.find(kToolSuccess) != std::string::npos) {
    host_.console.Out("VexaTool Driver has installed now \n\n");
    host_.files.Remove(output);
    return;
  }
  EndProgram("ERROR", kFailure);
}

bool Quillon::RunVbiosFlash() {
  host_.console.Out(
      "Updating VBIOS.Please wait for roughly one minute for the process to complete.\n");
  host_.console.Out(
      "Note:DO NOT shutdown,reset system or terminate of this process to prevent boot "
      "failure.\n");
  std::string directory = GetModuleDirectory();
  const char kFailureCaption[] = "ERROR";
  const char kFailure[] = " Flash Bios Error,Please Reflash!!";
  if (!IsBatchSafe(directory) || !IsBatchSafePartNumber(cardPartNumber_)) {
    host_.dialogs.MessageBox(kFailure, kFailureCaption, platform::BoxButtons::kOk);
    return false;
  }
  std::string content = FlashBatch(directory, romFileName_);
  auto answer = host_.dialogs.MessageBox(
      "If you flash second mode,Please move the Slide to P or Q mode after updating \r\nthen "
      "tap OK button ",
      "PQ Mode Update", platform::BoxButtons::kOkCancel);
  if (answer != platform::BoxAnswer::kOk) throw ProgramEnd{0};
  std::string batch = directory + kFlashBatch;
  std::string output = directory + kFlashOutput;
  WriteTextFile(batch, content);
  uint64_t sizeBefore = host_.files.Size(output).value_or(0);
  RunCommandCaptured(batch);
  host_.files.Remove(batch);
  flasherOutput_ = ReadFromFile(output, sizeBefore);
  if (FlashOutputReportsSuccess(flasherOutput_)) {
    host_.console.Out(" Flash BIOS is OK\n");
    host_.files.Remove(output);
    return true;
  }
  host_.dialogs.MessageBox(kFailure, kFailureCaption, platform::BoxButtons::kOk);
  return false;
}

}  // namespace updater
