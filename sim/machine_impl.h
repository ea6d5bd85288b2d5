#pragma once
// Inside of sim::Machine, shared by its source files.
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <vector>

#include "sim/desktop/desktop_models.h"
#include "sim/desktop/restart_model.h"
#include "sim/machine.h"
#include "sim/machine_file_lock.h"
#include "sim/sparse_memory.h"

namespace sim {

class Machine;

struct RamRegion {
  uint64_t base;
  SparseMemory memory;
};

struct Mapping {
  uint64_t view;
  uint64_t physical;
  uint64_t length;
};

struct RegistryKey {
  std::vector<std::string> subkeys;                       // display names, in creation order
  std::map<std::string, platform::RegistryValue> values;  // lower-case names
};

class SimDriver final : public platform::DriverTransport {
 public:
  explicit SimDriver(Machine::Impl& m) : m_(m) {}
  bool Control(uint32_t code, uint8_t* buffer, uint32_t length) override;

 protected:
  bool OpenDevice() override;
  void CloseDevice() override;

 private:
  bool PortRead(uint8_t* b);
  bool MemoryRead(uint8_t* b);
  bool MemoryWrite(uint8_t* b);
  bool ConfigRead(uint8_t* b);
  bool ConfigWrite(uint8_t* b);
  bool Map(uint8_t* b);
  Machine::Impl& m_;
};

class SimApertures final : public platform::ApertureMapper {
 public:
  explicit SimApertures(Machine::Impl& m) : m_(m) {}
  std::shared_ptr<platform::MemoryView> View(uint64_t viewAddress, uint64_t length) override;

 private:
  Machine::Impl& m_;
};

class SimFirmware final : public platform::FirmwareTables {
 public:
  explicit SimFirmware(Machine::Impl& m) : m_(m) {}
  uint32_t Enumerate(uint32_t provider, uint8_t* buffer, uint32_t size) override;
  uint32_t Get(uint32_t provider, uint32_t tableId, uint8_t* buffer, uint32_t size) override;

 private:
  Machine::Impl& m_;
};

class SimRegistry final : public platform::Registry {
 public:
  explicit SimRegistry(Machine::Impl& m) : m_(m) {}
  bool KeyExists(platform::RegistryRoot root, const std::string& path) override;
  std::optional<std::string> SubkeyName(platform::RegistryRoot root, const std::string& path,
                                        uint32_t index) override;
  std::optional<platform::RegistryValue> QueryValue(platform::RegistryRoot root,
                                                    const std::string& path,
                                                    const std::string& name,
                                                    size_t maxBytes) override;
  bool CreateKey(platform::RegistryRoot root, const std::string& path) override;
  bool SetValue(platform::RegistryRoot root, const std::string& path, const std::string& name,
                const platform::RegistryValue& value) override;
  bool DeleteValue(platform::RegistryRoot root, const std::string& path,
                   const std::string& name) override;

 private:
  Machine::Impl& m_;
};

class SimSystem final : public platform::SystemInfo {
 public:
  explicit SimSystem(DesktopJournal& journal) : journal_(journal) {}
  uint16_t NativeArchitecture() override { return architecture; }
  bool IsWindows62OrLater() override { return windows62; }
  bool GlobalMemoryStatus(platform::MemoryStatusRecord* status) override;
  platform::CpuidRegisters Cpuid(uint32_t leaf) override;
  uint16_t architecture = platform::kArchAmd64;
  bool windows62 = true;
  std::optional<platform::MemoryStatusRecord> memory;  // nothing: the call fails
  std::map<uint32_t, platform::CpuidRegisters> cpuid;  // leaves not listed read zero

 private:
  DesktopJournal& journal_;
};

struct Machine::Impl {
  explicit Impl(std::filesystem::path directory)
      : context{clock, log, std::move(directory)},
        driver(*this),
        apertures(*this),
        firmware(*this),
        registry(*this),
        system(desktopJournal),
        restart(desktopJournal),
        display(desktopJournal),
        power(desktopJournal),
        fileDialogs(desktopJournal) {}
  ~Impl() { *handle = nullptr; }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Physical memory as decoded now.
  uint32_t Read(uint64_t address, unsigned width);
  void Write(uint64_t address, unsigned width, uint32_t value);
  void ReadBlock(uint64_t address, uint8_t* dst, size_t length);
  void WriteBlock(uint64_t address, const uint8_t* src, size_t length);
  uint32_t ConfigRead(PciLocation at, uint16_t offset, unsigned width);
  void ConfigWrite(PciLocation at, uint16_t offset, unsigned width, uint32_t value);

  // Fault bookkeeping: counts the request and tells whether it must fail.
  bool CountAndCheckFault(uint32_t code);
  // The files that could not be written back.
  std::vector<std::filesystem::path> FlushDevices();

  // Registry storage.
  RegistryKey& CreateKey(platform::RegistryRoot root, const std::string& path);
  RegistryKey* FindKey(platform::RegistryRoot root, const std::string& path);

  VirtualClock clock;
  AccessLog log;
  MachineContext context;

  std::map<PciLocation, std::unique_ptr<PciFunction>> functions;
  std::vector<std::unique_ptr<RamRegion>> ram;

  bool ecam = true;
  uint64_t ecamBase = 0xE0000000;
  uint8_t ecamStartBus = 0, ecamEndBus = 255;

  uint64_t rsdp = 0, rsdt = 0, xsdt = 0, mcfg = 0;
  std::map<std::string, std::vector<uint8_t>> firmwareTables;  // offered by the table service

  std::map<std::string, RegistryKey> registryKeys;  // "hklm\path" lower-case
  std::vector<std::string> registryWrites;          // the journal of writes, oldest first

  std::map<uint16_t, uint32_t> portValues;
  std::map<uint16_t, uint64_t> portReads;

  bool driverPresent = true;
  bool opened = false;
  std::map<uint32_t, uint64_t> requestCounts;
  std::map<uint32_t, std::set<uint64_t>> failAt;  // request numbers that fail
  std::set<uint32_t> failEvery;
  std::vector<Mapping> mappings;

  // Views handed out hold this; it is cleared when the machine goes (see ~Impl).
  std::shared_ptr<Machine::Impl*> handle = std::make_shared<Machine::Impl*>(this);

  sim::DesktopJournal desktopJournal;

  SimDriver driver;
  SimApertures apertures;
  SimFirmware firmware;
  SimRegistry registry;
  SimSystem system;
  SimRestart restart;
  SimDisplay display;
  SimPowerStatus power;
  SimFileDialogs fileDialogs;
  bool systemFileDialogs = false;  // the block asks for the system's own dialogs
  // Only a machine from a file has one; a machine built from text shares nothing.
  std::unique_ptr<MachineFileLock> accessLock;
  // The hold of ROMFORGE_SIM_HOLD was looked at (before the first memory write).
  bool holdChecked = false;
};

}  // namespace sim
