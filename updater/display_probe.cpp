#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "updater/quillon.h"

namespace updater {
namespace {

constexpr int kAttempts = 30;
constexpr uint32_t kAttemptPauseMs = 500;
constexpr int32_t kSettingsMax = 31;
constexpr uint32_t kTemperatureCaps =
    VDK_TC8_POWER_LIMIT | VDK_TC8_TEMPERATURE_FAN | VDK_TC8_TEMPERATURE_SYSTEM;

int32_t ReadInt32(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

}  // namespace

// The library allocates the lists it hands back through this; they are released with free.
void* UPDATER_STDCALL VdkAllocCallback(int32_t size) {
  if (size <= 0) return nullptr;
  return std::malloc(size_t(size));
}

struct Quillon::DisplayLibrary {
  std::unique_ptr<platform::Module> module;
  void* functions[19] = {};
  std::vector<uint8_t> adapters;

  template <typename Fn>
  Fn Get(int number) const {
    return reinterpret_cast<Fn>(functions[number - 1]);
  }
};

Quillon::Quillon(Host& host) : host_(host), vbiosInfo_(kInfoRecordSize, 0) {}

Quillon::~Quillon() = default;

void Quillon::WaitForDisplayDriver() {
  host_.console.Out("Please Wait,Checking If Vexa Driver Is Ready...... \n");
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (LoadDisplayLibrary() != 0) ProbeTC8Temperature();
    host_.clock.SleepMs(kAttemptPauseMs);
    if (edgeTemperature_ != 0) {
      host_.console.Out("Vexa Driver Is Ready Now\n");
      return;
    }
  }
  EndProgram("ERROR",
             "Please install vexa display driver first!\n Press enter or close window to exit");
}

// From the system directory only: the library comes with the display driver, and a file of
// that name beside the program must not stand in for it.
int Quillon::LoadDisplayLibrary() {
  std::string system = host_.processes.SystemDirectory();
  std::unique_ptr<platform::Module> module;
  if (!system.empty()) {
    module = host_.modules.Load(system + "\\" + kDisplayLibrary);
    if (!module) module = host_.modules.Load(system + "\\" + kDisplayLibraryAlt);
  }
  if (!module) {
    host_.console.Out("Failed to load Vdk library\n");
    return 0;
  }
  auto library = std::make_unique<DisplayLibrary>();
  for (int i = 0; i < 19; ++i) {
    library->functions[i] = module->Symbol(kVdkFunctions[i]);
    if (!library->functions[i]) {
      host_.console.Out("Failed to get Vdk function pointers\n");
      return 0;
    }
  }
  library->module = std::move(module);
  display_ = std::move(library);
  if (display_->Get<VdkCreateFn>(1)(&VdkAllocCallback, 1) != 0) {
    host_.console.Out("Failed to initialize nested Vdk2 context");
    return -1;
  }
  return 1;
}

void Quillon::ReleaseDisplayLibrary() {
  if (!display_) return;
  display_->adapters.clear();
  display_->Get<VdkDestroyFn>(2)();
  display_.reset();
}

void Quillon::ProbeTC8Temperature() {
  if (!display_) return;
  int32_t count = 0;
  if (display_->Get<VdkAdapterCountFn>(3)(&count) != 0) {
    host_.console.Out("Cannot get the number of adapters!\n");
    ReleaseDisplayLibrary();
    return;
  }
  // A count from the library is capped before it sizes anything.
  if (count > kAdapterCountMax) count = kAdapterCountMax;
  if (count > 0) {
    display_->adapters.assign(size_t(count) * kAdapterRecordSize, 0);
    display_->Get<VdkAdapterInfoFn>(4)(display_->adapters.data(),
                                       int32_t(display_->adapters.size()));
  }
  int32_t supported = 0, enabled = 0, version = 0;
  bool haveTc8 = false;
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* record = display_->adapters.data() + size_t(i) * kAdapterRecordSize;
    if (ReadInt32(record + kAdapterBusOffset) < 0) continue;
    int32_t index = ReadInt32(record + kAdapterIndexOffset);
    display_->Get<VdkTurbocraftCapsFn>(7)(nullptr, index, &supported, &enabled, &version);
    if (version == 8) {
      found = index;
      haveTc8 = true;
      break;
    }
  }
  if (!haveTc8) {
    ReleaseDisplayLibrary();
    return;
  }
  uint32_t caps = 0;
  if (!GetTC8InitSettings(found, caps)) {
    host_.console.Out("Get Init Setting failed.\n");
    ReleaseDisplayLibrary();
    return;
  }
  if (!GetTC8CurrentSettings(found)) {
    host_.console.Out("Get Current Setting failed.\n");
    ReleaseDisplayLibrary();
    return;
  }
  PmLogRecord log{};
  if (display_->Get<VdkPmLogFn>(12)(nullptr, found, &log) != 0) {
    host_.console.Out("Vdk2_New_QueryPMLogData_Get is failed\n");
    ReleaseDisplayLibrary();
    return;
  }
  if ((caps & kTemperatureCaps) == 0) {
    host_.console.Out("TC8 Failed to get Temperature Settings\n");
    ReleaseDisplayLibrary();
    return;
  }
  edgeTemperature_ = log.sensors[kPmLogTemperatureEdge].value;
  ReleaseDisplayLibrary();
}

bool Quillon::GetTC8InitSettings(int32_t adapter, uint32_t& caps) {
  Tc8InitEntry kept[kSettingsMax] = {};
  int32_t capsWord = 0;
  int32_t count = kSettingsMax;
  Tc8InitEntry* list = nullptr;
  int32_t result = display_->Get<VdkTc8InitX2Fn>(13)(nullptr, adapter, &capsWord, &count, &list);
  if (result != 0) {
    host_.console.Out("Vdk2_Turbocraft8_Init_SettingX2_Get is failed\n");
    std::free(list);
    return false;
  }
  caps = uint32_t(capsWord);
  if (count > kSettingsMax) count = kSettingsMax;
  if (list && count > 0) std::memcpy(kept, list, size_t(count) * sizeof(Tc8InitEntry));
  std::free(list);
  return true;
}

bool Quillon::GetTC8CurrentSettings(int32_t adapter) {
  int32_t kept[kSettingsMax] = {};
  int32_t count = kSettingsMax;
  int32_t* list = nullptr;
  int32_t result = display_->Get<VdkTc8CurrentX2Fn>(14)(nullptr, adapter, &count, &list);
  if (result != 0) {
    host_.console.Out("Vdk2_Turbocraft8_Current_SettingX2_Get is failed\n");
    std::free(list);
    return false;
  }
  if (count > kSettingsMax) count = kSettingsMax;
  if (list && count > 0) std::memcpy(kept, list, size_t(count) * sizeof(int32_t));
  std::free(list);
  return true;
}

}  // namespace updater
