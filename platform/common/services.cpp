#include "platform/services.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

class NoDriver final : public DriverTransport {
 public:
  bool Control(uint32_t, uint8_t*, uint32_t) override { return false; }

 protected:
  bool OpenDevice() override { return false; }
  void CloseDevice() override {}
};

class NoApertures final : public ApertureMapper {
 public:
  std::shared_ptr<MemoryView> View(uint64_t, uint64_t) override { return nullptr; }
};

class SteadyClock final : public Clock {
 public:
  uint64_t PerformanceCounter() override {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count());
  }
  uint64_t PerformanceFrequency() override { return 1000000000ull; }
  uint32_t MillisecondsSinceStart() override { return uint32_t(PerformanceCounter() / 1000000ull); }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class UnknownSystem final : public SystemInfo {
 public:
  uint16_t NativeArchitecture() override { return kArchUnknown; }
  bool IsWindows62OrLater() override { return false; }
};

class NoFirmwareTables final : public FirmwareTables {
 public:
  uint32_t Enumerate(uint32_t, uint8_t*, uint32_t) override { return 0; }
  uint32_t Get(uint32_t, uint32_t, uint8_t*, uint32_t) override { return 0; }
};

class EmptyRegistry final : public Registry {
 public:
  bool KeyExists(RegistryRoot, const std::string&) override { return false; }
  std::optional<std::string> SubkeyName(RegistryRoot, const std::string&, uint32_t) override {
    return std::nullopt;
  }
  std::optional<RegistryValue> QueryValue(RegistryRoot, const std::string&, const std::string&,
                                          size_t) override {
    return std::nullopt;
  }
};

// No program file, no libraries, one processor; message boxes answer Cancel unseen.
class NoDesktop final : public Desktop {
 public:
  std::string ModulePath() override { return {}; }
  std::string CommandLine() override { return {}; }
  std::string LanguageAbbreviation() override { return "ENU"; }
  std::vector<std::string> FindFiles(const std::string&, const std::string&) override { return {}; }
  std::optional<std::string> FindOnSearchPath(const std::string&) override { return std::nullopt; }
  ModuleHandle LoadResourceLibrary(const std::string&) override { return nullptr; }
  void FreeResourceLibrary(ModuleHandle) override {}
  bool CreateInstanceMutex(const std::string&) override { return true; }
  void ReleaseInstanceMutex() override {}
  int ShowMessageBox(const std::string&, const std::string&, uint32_t) override {
    return kIdCancel;
  }
  bool SetRealtimePriority() override { return false; }
  bool ProcessAffinity(uint64_t* process, uint64_t* system) override {
    *process = *system = 1;
    return true;
  }
  bool SetThreadAffinity(uint64_t) override { return false; }
  void RaiseThreadPriority() override {}
  bool ChangeDirectory(const std::string&) override { return false; }
};

// No screen, no display devices, no driver behind the escape, no DirectDraw.
class NoDisplay final : public Display {
 public:
  int ScreenWidth() override { return 0; }
  int ScreenHeight() override { return 0; }
  bool EnumDisplayDevice(uint32_t, DisplayDeviceRecord*) override { return false; }
  DeviceContext GetScreenDc() override { return nullptr; }
  bool ReleaseScreenDc(DeviceContext) override { return false; }
  int ExtEscape(DeviceContext, int, const void*, uint32_t, void*, uint32_t) override { return -1; }
  std::optional<uint64_t> DirectDrawFreeVideoMemory() override { return std::nullopt; }
};

class NoPowerStatus final : public PowerStatus {
 public:
  bool GetSystemPowerStatus(PowerStatusRecord*) override { return false; }
  uint32_t SetThreadExecutionState(uint32_t) override { return 0; }
};

// Dialogs cannot be created where there is no desktop.
class NoFileDialogs final : public FileDialogs {
 public:
  std::string CurrentDirectory() override { return {}; }
  FileDialogResult OpenFileName(const FileDialogRequest&) override { return Failed(); }
  FileDialogResult SaveFileName(const FileDialogRequest&) override { return Failed(); }

 private:
  static FileDialogResult Failed() { return {FileDialogAnswer::kError, {}, kCdErrInitialization}; }
};

// No token to adjust and no restart: every request is refused.
class NoRestart final : public SystemRestart {
 public:
  std::optional<Token> OpenProcessToken(uint32_t* error) override {
    *error = kErrorAccessDenied;
    return std::nullopt;
  }
  void CloseToken(Token) override {}
  std::optional<uint64_t> LookupPrivilegeValue(const std::string&, uint32_t* error) override {
    *error = kErrorNoSuchPrivilege;
    return std::nullopt;
  }
  uint32_t AdjustTokenPrivilege(Token, uint64_t, bool) override { return kErrorInvalidHandle; }
  uint32_t RequestRestart() override { return kErrorAccessDenied; }
};

// Nothing is shared: the lock is always free.
class FreeAccessLock final : public HardwareAccessLock {
 public:
  bool TryAcquire() override { return true; }
  void Release() override {}
};

Services& Fallbacks() {
  static NoDriver driver;
  static NoApertures apertures;
  static SteadyClock clock;
  static UnknownSystem system;
  static NoFirmwareTables firmware;
  static EmptyRegistry registry;
  static NoDesktop desktop;
  static NoDisplay display;
  static NoPowerStatus power;
  static NoFileDialogs dialogs;
  static NoRestart restart;
  static FreeAccessLock accessLock;
  static Services s{&driver,  &apertures, &clock, &system,  &firmware, &registry,
                    &desktop, &display,   &power, &dialogs, &restart,  &accessLock};
  return s;
}

Services& Active() {
  static Services s = Fallbacks();
  return s;
}

}  // namespace

const Services& Current() {
  return Active();
}

Services Install(const Services& services) {
  Services previous = Active();
  const Services& f = Fallbacks();
  Services next = services;
  if (!next.driver) next.driver = f.driver;
  if (!next.apertures) next.apertures = f.apertures;
  if (!next.clock) next.clock = f.clock;
  if (!next.system) next.system = f.system;
  if (!next.firmware) next.firmware = f.firmware;
  if (!next.registry) next.registry = f.registry;
  if (!next.desktop) next.desktop = f.desktop;
  if (!next.display) next.display = f.display;
  if (!next.powerStatus) next.powerStatus = f.powerStatus;
  if (!next.fileDialogs) next.fileDialogs = f.fileDialogs;
  if (!next.restart) next.restart = f.restart;
  if (!next.accessLock) next.accessLock = f.accessLock;
  Active() = next;
  return previous;
}

RegistryValue RegistryStringValue(const std::string& text) {
  RegistryValue value{kRegSz, {}};
  for (char c : text) {
    value.data.push_back(uint8_t(c));
    value.data.push_back(0);
  }
  value.data.push_back(0);
  value.data.push_back(0);
  return value;
}

std::string RegistryString(const RegistryValue& value) {
  std::string out;
  for (size_t i = 0; i + 1 < value.data.size(); i += 2) {
    uint16_t c = uint16_t(value.data[i] | value.data[i + 1] << 8);
    if (c == 0) break;
    out.push_back(c < 0x80 ? char(c) : '?');
  }
  return out;
}

}  // namespace platform
