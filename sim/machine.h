#pragma once
// A simulated PC: PCI functions on buses, physical memory (RAM, the ECAM window, BARs decoded
// at access time), ACPI tables, I/O ports, a virtual clock, and the platform services over
// them (the diagnostic driver and its mapped views, firmware tables, registry, system facts).
// Built from a machine description (docs/sim-machine.md).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/services.h"
#include "sim/access_log.h"
#include "sim/device_kinds.h"
#include "sim/pci_function.h"
#include "sim/virtual_clock.h"

namespace sim {

// The driver's control requests.
namespace request {
constexpr uint32_t kPortRead = 0xFFF02814;
constexpr uint32_t kMemoryRead = 0xFFF0281C;
constexpr uint32_t kMemoryWrite = 0xFFF02820;
constexpr uint32_t kConfigRead = 0xFFF0282C;
constexpr uint32_t kConfigWrite = 0xFFF02830;
constexpr uint32_t kMap = 0xFFF028A4;
// Pseudo code for faults of Open().
constexpr uint32_t kOpen = 0;
}  // namespace request

struct PciLocation {
  uint8_t bus = 0, device = 0, function = 0;
  auto operator<=>(const PciLocation&) const = default;
};

class Machine {
 public:
  // Throw MachineError (sim/json_util.h) for an unusable description. `directory` is where
  // contents files named in the description live.
  static std::unique_ptr<Machine> FromJson(const std::string& text,
                                           const std::filesystem::path& directory = ".");
  static std::unique_ptr<Machine> FromFile(const std::filesystem::path& path);
  ~Machine();  // flushes contents files
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The platform services of this machine; they live as long as the machine.
  platform::Services Services();

  VirtualClock& Clock();
  AccessLog& Log();
  // Every registry write the program made, oldest first: "create hklm\path",
  // "set hklm\path "name" type 1 "text"", "delete hklm\path "name"" (key paths lower-case).
  const std::vector<std::string>& RegistryWrites() const;
  // The desktop services (the machine file's "desktop" block): every call they answered, one
  // line each, oldest first; the sink also receives each line as it is written.
  void SetDesktopJournalSink(std::function<void(const std::string&)> sink);
  std::vector<std::string> DesktopCalls() const;
  // Where the block asks for the system's own file dialogs, requests go to these (still
  // journalled); otherwise this does nothing.
  void OfferSystemFileDialogs(platform::FileDialogs& system);
  // Screen device contexts handed out and not released.
  size_t HeldScreenDcs() const;
  // The thread's execution state (kEsContinuous alone until the thread set one).
  uint32_t ExecutionState(std::thread::id thread) const;

  // PCI. Function() is nullptr for an absent function.
  PciFunction* Function(PciLocation at);
  template <class T>
  T* FunctionAs(PciLocation at) {
    return dynamic_cast<T*>(Function(at));
  }
  // Direct configuration access (no log, no time): all ones for an absent function.
  uint32_t ConfigRead(PciLocation at, uint16_t offset, unsigned width);
  void ConfigWrite(PciLocation at, uint16_t offset, unsigned width, uint32_t value);

  // Physical memory as the processor sees it now (no log, no time). Width 1, 2 or 4;
  // addresses nothing decodes read all ones.
  uint32_t MemoryRead(uint64_t address, unsigned width);
  void MemoryWrite(uint64_t address, unsigned width, uint32_t value);
  void MemoryReadBlock(uint64_t address, uint8_t* dst, size_t length);
  void MemoryWriteBlock(uint64_t address, const uint8_t* src, size_t length);

  uint64_t EcamBase() const;  // 0 when the machine has no ECAM window
  uint64_t RsdpAddress() const;
  uint64_t RsdtAddress() const;  // 0 when absent
  uint64_t XsdtAddress() const;  // 0 when absent
  uint64_t McfgAddress() const;  // 0 when absent

  // I/O ports: reads so far.
  uint64_t PortReads(uint16_t port) const;

  // Fault injection on the driver: fail the nth request of a code from now on (1 = the next),
  // or every request of the code (until switched off). request::kOpen fails Open().
  void FailNth(uint32_t code, uint64_t n);
  void FailEvery(uint32_t code, bool on = true);
  void ClearFaults();
  // Requests of the code seen so far (failed ones included).
  uint64_t RequestCount(uint32_t code) const;

  // Writes every changed contents and status file, each replaced whole. Returns the files that
  // could not be written (a full disk, a size limit): each still holds what it held before,
  // and their contents are tried again at the next flush. The driver's close and the
  // destruction flush too, without a word; a program that must not report success over a lost
  // write-back asks here once it is done.
  std::vector<std::filesystem::path> Flush();

  struct Impl;

 private:
  explicit Machine(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Loads the machine file named by the environment variable ROMFORGE_MACHINE and installs its
// services process-wide (the machine lives until UninstallMachine or the end of the process,
// which flushes it). False, with the reason in *error, when the variable is unset or the file
// cannot be used.
bool InstallMachineFromEnvironment(std::string* error = nullptr);
void UninstallMachine();

}  // namespace sim
