// The Run-key restart, the AGP workaround, the PCI Express flashing registers, the restart
// request and the clean-up of the dialog program.
#include "gui/restart_continuation.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/program_tables.h"
#include "gui/system_facts.h"
#include "hwaccess/hwaccess.h"
#include "platform/services.h"

namespace gui {
namespace {

using platform::RegistryRoot;

// A Run value is a command line; the longest path Windows allows is 32,767 characters.
constexpr size_t kRunValueMaxBytes = 65536;

constexpr uint32_t kFastWriteRegister = 0xF60;
constexpr uint8_t kFastWriteBit = 0x10;
constexpr uint8_t kConfigWord68 = 0x68;

bool runValueAtStart = false;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

void RemoveRunKey() {
  platform::Registry& registry = *platform::Current().registry;
  registry.CreateKey(RegistryRoot::LocalMachine, kRunKeyPath);
  registry.DeleteValue(RegistryRoot::LocalMachine, kRunKeyPath, kRunValueName);
}

bool AddRunKey() {
  const std::string path = platform::Current().desktop->ModulePath();
  if (path.empty()) return false;  // a value naming no program would start nothing
  platform::Registry& registry = *platform::Current().registry;
  registry.CreateKey(RegistryRoot::LocalMachine, kRunKeyPath);
  registry.SetValue(RegistryRoot::LocalMachine, kRunKeyPath, kRunValueName,
                    platform::RegistryStringValue("\"" + path + "\""));
  return true;
}

std::string RunValueDirectory(const std::string& value) {
  std::string text = value;
  if (!text.empty() && text.front() == '"') {
    const size_t close = text.find('"', 1);
    text = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  const size_t slash = text.rfind('\\');
  return slash == std::string::npos ? text : text.substr(0, slash + 1);
}

std::optional<std::string> ReadRunValueAtStart() {
  auto value = platform::Current().registry->QueryValue(RegistryRoot::LocalMachine, kRunKeyPath,
                                                        kRunValueName, kRunValueMaxBytes);
  runValueAtStart = value.has_value();
  if (!value) return std::nullopt;
  return RunValueDirectory(platform::RegistryString(*value));
}

bool StartContinuesFromRunValue() {
  return runValueAtStart;
}

void LocateDisplayAdapter(DisplayAdapterState& display) {
  // The search may report an adapter without writing its location (one that decodes
  // nothing); only a location that came back counts.
  uint8_t bus = 0xFF, devfn = 0xFF;
  display.found = FindDisplayAdapter(&bus, &devfn, 31) != 0 && !(bus == 0xFF && devfn == 0xFF);
  display.primaryBus = display.found ? bus : 0;
  display.primaryDevFn = display.found ? devfn : 0;
}

void SaveDisplayAdapterRegisters(DisplayAdapterState& display) {
  if (!display.found) return;
  display.savedPll13 = ReadPll(13);
  display.savedPll30 = ReadPll(30);
  display.savedPll53 = ReadPll(53);
  PciConfigReadWord(display.primaryBus, display.primaryDevFn, kConfigWord68,
                    &display.savedConfigWord68);
}

bool IsAgpFastWriteOn(const DisplayAdapterState& display) {
  if (!display.found || display.pcieAdapter) return false;
  return (MmioReadByte(kFastWriteRegister) & kFastWriteBit) != 0;
}

int SetDisableAgpFastWrite(DisplayDriverEscape& escape, const DisplayAdapterState& display,
                           uint32_t value) {
  if (!display.found) return 0;
  const std::array<uint8_t, 16> record = EscapeQueryRecord(kQueryDriverKey);
  const std::vector<uint8_t> query(record.begin(), record.end());
  const std::array<uint8_t, kDriverKeyBytes> buffer = DriverKeyOutputBuffer();
  std::vector<uint8_t> answer(buffer.begin(), buffer.end());
  const int32_t result = escape.Escape(kDriverEscape, query, answer);
  const std::string path = DriverKeyPath(result, answer.data(), answer.size());
  if (path.empty()) return 0;
  platform::Registry& registry = *platform::Current().registry;
  if (!registry.CreateKey(RegistryRoot::LocalMachine, path)) return 0;
  platform::RegistryValue dword{platform::kRegDword, std::vector<uint8_t>(4, 0)};
  Put32(dword.data, 0, value);
  return registry.SetValue(RegistryRoot::LocalMachine, path, kWorkaroundValueName, dword) ? 1 : 0;
}

void DecidePciExpressAtStart(DisplayDriverEscape& escape, DisplayAdapterState& display) {
  display.pcieAdapter = false;
  if (!display.found) return;
  uint8_t offset = 0;
  display.pcieAdapter = HasPciExpressCap(display.primaryBus, display.primaryDevFn, &offset) != 0;
  if (!display.pcieAdapter && !IsAgpFastWriteOn(display))
    SetDisableAgpFastWrite(escape, display, 0);
}

void WritePciExpressFlashRegisters(DisplayAdapterState& display) {
  if (!display.found || !display.pcieAdapter) return;
  const PcieFlashRegisters flashing = PcieFlashRegistersFrom(
      {display.savedPll13, display.savedPll30, display.savedPll53, display.savedConfigWord68});
  WritePll(13, flashing.pll13);
  WritePll(30, flashing.pll30);
  WritePll(53, flashing.pll53);
  PciConfigWriteWord(display.primaryBus, display.primaryDevFn, kConfigWord68,
                     flashing.configWord68);
  display.flashRegistersWritten = true;
}

void RestorePciExpressRegisters(DisplayAdapterState& display) {
  if (!display.flashRegistersWritten) return;
  WritePll(13, display.savedPll13);
  WritePll(30, display.savedPll30);
  WritePll(53, display.savedPll53);
  PciConfigWriteWord(display.primaryBus, display.primaryDevFn, kConfigWord68,
                     display.savedConfigWord68);
  display.flashRegistersWritten = false;
}

int EnablePrivilege(platform::SystemRestart::Token token, const std::string& privilegeName,
                    int enable) {
  platform::SystemRestart& restart = *platform::Current().restart;
  uint32_t error = 0;
  const std::optional<uint64_t> luid = restart.LookupPrivilegeValue(privilegeName, &error);
  if (!luid) {
    std::printf("LookupPrivilegeValue error: %u\n", unsigned(error));
    return 0;
  }
  error = restart.AdjustTokenPrivilege(token, *luid, enable != 0);
  if (error != 0) {
    std::printf("AdjustTokenPrivileges failed: %u\n", unsigned(error));
    return 0;
  }
  return 1;
}

uint32_t RequestSystemRestart() {
  platform::SystemRestart& restart = *platform::Current().restart;
  uint32_t error = 0;
  if (std::optional<platform::SystemRestart::Token> token = restart.OpenProcessToken(&error)) {
    EnablePrivilege(*token, "SeShutdownPrivilege", 1);
    restart.CloseToken(*token);
  }
  return restart.RequestRestart();
}

RebootResult RebootForChanges(RebootForms& forms, int& oemMode, bool freshStart, bool pcieAdapter) {
  if (oemMode == 1 || oemMode == 2) {
    int text = 0;
    if (freshStart && !pcieAdapter) {
      text = oemMode == 1 ? kTextOem1RestartFresh : kTextOem2RestartFresh;
      oemMode = 0;  // the form's button then reads "Continue"
    } else {
      text = oemMode == 1 ? kTextOem1Restart : kTextOem2Restart;
    }
    forms.ShowOk(text);
  } else if (!forms.AskYesNo(kTextRebootPrompt)) {
    return RebootResult::kDeclined;
  }
  if (RequestSystemRestart() != 0) return RebootResult::kRestartFailed;
  forms.EndProcess(1);
  std::abort();  // EndProcess does not return
}

AgpWorkaroundResult ApplyAgpWorkaround(DisplayDriverEscape& escape,
                                       const DisplayAdapterState& display, bool bridgeAdapter,
                                       RebootForms& forms, int& oemMode, bool freshStart) {
  if (!IsAgpFastWriteOn(display)) return AgpWorkaroundResult::kProgram;
  if (SetDisableAgpFastWrite(escape, display, 1) == 0) return AgpWorkaroundResult::kFailed;
  if (display.pcieAdapter || bridgeAdapter || StartContinuesFromRunValue())
    return AgpWorkaroundResult::kProgram;
  // A restart that would not continue the flash is not asked for.
  if (!AddRunKey()) return AgpWorkaroundResult::kRestartFailed;
  if (RebootForChanges(forms, oemMode, freshStart, display.pcieAdapter) ==
      RebootResult::kRestartFailed)
    return AgpWorkaroundResult::kRestartFailed;
  return AgpWorkaroundResult::kProgram;
}

void RestoreAndCleanup(DisplayAdapterState& display, CleanupOwner& owner) {
  RestorePciExpressRegisters(display);
  owner.FreeImages();
  owner.DestroyFlashCmd();
  owner.DeleteSingleCpuThread();
  owner.FreeResourceLibrary();
}

}  // namespace gui
