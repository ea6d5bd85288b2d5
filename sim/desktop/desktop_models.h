#pragma once
// The simulated desktop: display, power and file-dialog services as the system provides them,
// scripted by the machine file's "desktop" block (docs/sim-machine.md). Each model keeps the
// system call's own rules and refuses what the system refuses; every call is journalled.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/file_dialogs.h"
#include "platform/power_status.h"
#include "sim/desktop/desktop_journal.h"

namespace sim {

// The driver's answer to one query of its private escape.
struct EscapeAnswer {
  int result = 0;
  std::vector<uint8_t> output;  // written from the start of the caller's output buffer
};

class SimDisplay final : public platform::Display {
 public:
  explicit SimDisplay(DesktopJournal& journal) : journal_(journal) {}

  int ScreenWidth() override;
  int ScreenHeight() override;
  bool EnumDisplayDevice(uint32_t index, platform::DisplayDeviceRecord* device) override;
  platform::DeviceContext GetScreenDc() override;
  bool ReleaseScreenDc(platform::DeviceContext dc) override;
  int ExtEscape(platform::DeviceContext dc, int escape, const void* in, uint32_t inSize, void* out,
                uint32_t outSize) override;
  std::optional<uint64_t> DirectDrawFreeVideoMemory() override;

  // Screen device contexts handed out and not yet released.
  size_t HeldDcs() const;

  // The script.
  int width = 1024, height = 768;
  std::vector<platform::DisplayDeviceRecord> devices;
  bool driverEscape = false;                 // the display driver implements the escape
  std::map<uint32_t, EscapeAnswer> queries;  // by query code
  int unknownQueryResult = -1;               // the driver's answer to any other query
  std::optional<uint64_t> directDrawFree;    // nothing: no DirectDraw library
  bool directDrawFails = false;              // library there, creation refused

 private:
  DesktopJournal& journal_;
  mutable std::mutex lock_;
  std::set<uintptr_t> held_;
  uintptr_t nextDc_ = 0x1000;
};

class SimPowerStatus final : public platform::PowerStatus {
 public:
  explicit SimPowerStatus(DesktopJournal& journal) : journal_(journal) {}

  bool GetSystemPowerStatus(platform::PowerStatusRecord* status) override;
  uint32_t SetThreadExecutionState(uint32_t flags) override;

  // The thread's execution state as the system keeps it (kEsContinuous until it asks).
  uint32_t ExecutionState(std::thread::id thread) const;

  // The script: one entry per call, the last repeated; nothing = the call fails. An empty
  // sequence is a desktop on AC power without battery.
  std::vector<std::optional<platform::PowerStatusRecord>> sequence;

 private:
  DesktopJournal& journal_;
  mutable std::mutex lock_;
  size_t calls_ = 0;
  std::map<std::thread::id, uint32_t> states_;
};

// One scripted answer of a file dialog.
struct FileDialogEntry {
  enum class Kind { kChoose, kCancel, kError } kind = Kind::kCancel;
  std::string dialog;          // "open", "save" or empty for either
  std::string path;            // kChoose: the path the user picks
  std::optional<bool> exists;  // whether that file exists; nothing: ask the file system
  bool replace = true;         // the answer to an overwrite prompt
  uint32_t error = 0;          // kError: the extended error
};

class SimFileDialogs final : public platform::FileDialogs {
 public:
  explicit SimFileDialogs(DesktopJournal& journal) : journal_(journal) {}

  std::string CurrentDirectory() override;
  platform::FileDialogResult OpenFileName(const platform::FileDialogRequest& request) override;
  platform::FileDialogResult SaveFileName(const platform::FileDialogRequest& request) override;

  // The script. With `system` set the requests go to those real dialogs (still journalled).
  std::string currentDirectory = "C:\\work";
  std::deque<FileDialogEntry> script;
  platform::FileDialogs* system = nullptr;

 private:
  platform::FileDialogResult Run(const char* name, const platform::FileDialogRequest& request);
  bool Exists(const FileDialogEntry& entry) const;
  DesktopJournal& journal_;
  std::mutex lock_;
};

}  // namespace sim
