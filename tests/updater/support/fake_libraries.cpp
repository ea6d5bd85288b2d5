#include "support/fake_libraries.h"

#include <cstring>

namespace updater_test {
namespace {

RomLibraryState romState;
VdkState vdkState;

int32_t ReadRomByte(int32_t offset, int32_t reserved) {
  romState.calls.push_back("Read_VGA_Rom_Value_byte");
  romState.offsetsRead.push_back(offset);
  if (reserved != 0) return -1;
  if (offset < 0 || size_t(offset) >= romState.rom.size()) return 0xFF;
  return uint8_t(romState.rom[size_t(offset)]);
}

int32_t GetBiosInfo(void* record) {
  romState.calls.push_back("Get_VGA_Bios_Infor");
  ++romState.infoCalls;
  std::memcpy(record, romState.infoRecord.data(), romState.infoRecord.size());
  return 1;
}

int32_t MapRom() {
  romState.calls.push_back("VGAROMMappingForULPS");
  ++romState.mapCalls;
  return 1;
}

void Call(const char* name) {
  vdkState.calls.push_back(name);
}

int32_t Create(updater::VdkAllocFn alloc, int32_t enumConnected) {
  Call("Vdk_Main_Control_Create");
  ++vdkState.creates;
  vdkState.alloc = alloc;
  return enumConnected == 1 ? vdkState.createResult : -99;
}
int32_t Destroy() {
  Call("Vdk_Main_Control_Destroy");
  ++vdkState.destroys;
  return 0;
}
int32_t AdapterCount(int32_t* count) {
  Call("Vdk_Adapter_NumberOfAdapters_Get");
  *count = vdkState.reportedCount >= 0 ? vdkState.reportedCount : int32_t(vdkState.adapters.size());
  return vdkState.countResult;
}
int32_t AdapterInfo(void* records, int32_t size) {
  Call("Vdk_Adapter_AdapterInfo_Get");
  vdkState.infoSizePassed = size;
  auto* bytes = static_cast<uint8_t*>(records);
  for (size_t i = 0; i < vdkState.adapters.size(); ++i) {
    if (int64_t(i + 1) * int64_t(updater::kAdapterRecordSize) > size) break;
    uint8_t* record = bytes + i * updater::kAdapterRecordSize;
    std::memcpy(record + updater::kAdapterIndexOffset, &vdkState.adapters[i].index, 4);
    std::memcpy(record + updater::kAdapterBusOffset, &vdkState.adapters[i].bus, 4);
  }
  return 0;
}
int32_t TurbocraftCaps(void* context, int32_t adapter, int32_t* supported, int32_t* enabled,
                       int32_t* version) {
  Call("Vdk2_Turbocraft_Caps");
  if (context) return -1;
  vdkState.capsAdapters.push_back(adapter);
  for (const auto& a : vdkState.adapters) {
    if (a.index == adapter) {
      *supported = 1;
      *enabled = 1;
      *version = a.version;
    }
  }
  return 0;
}
template <typename T>
T* AllocList(int32_t count) {
  auto* list = static_cast<T*>(vdkState.alloc(int32_t(sizeof(T)) * count));
  if (list) std::memset(list, 0x11, sizeof(T) * size_t(count));
  return list;
}
int32_t InitX2(void* context, int32_t, int32_t* caps, int32_t* count,
               updater::Tc8InitEntry** list) {
  Call("Vdk2_Turbocraft8_Init_SettingX2_Get");
  if (context || *count != 31 || *list != nullptr) return -2;
  if (vdkState.initResult == 0 || vdkState.allocateOnFailure) {
    *list = AllocList<updater::Tc8InitEntry>(vdkState.listCount);
    *count = vdkState.listCount;
    *caps = vdkState.caps;
  }
  return vdkState.initResult;
}
int32_t CurrentX2(void* context, int32_t, int32_t* count, int32_t** list) {
  Call("Vdk2_Turbocraft8_Current_SettingX2_Get");
  if (context || *count != 31 || *list != nullptr) return -2;
  if (vdkState.currentResult == 0 || vdkState.allocateOnFailure) {
    *list = AllocList<int32_t>(vdkState.listCount);
    *count = vdkState.listCount;
  }
  return vdkState.currentResult;
}
int32_t PmLog(void* context, int32_t adapter, updater::PmLogRecord* record) {
  Call("Vdk2_New_QueryPMLogData_Get");
  if (context) return -1;
  vdkState.probedAdapters.push_back(adapter);
  record->size = int32_t(sizeof(*record));
  record->sensors[updater::kPmLogTemperatureEdge].supported = 1;
  record->sensors[updater::kPmLogTemperatureEdge].value =
      vdkState.creates >= vdkState.readyFromAttempt ? vdkState.temperature : 0;
  return vdkState.pmLogResult;
}
int32_t Uncalled() {
  Call("uncalled");
  return -1;
}

}  // namespace

RomLibraryState& RomLibrary() {
  return romState;
}
void ResetRomLibrary() {
  romState = RomLibraryState{};
}

std::string InfoRecordWithPartNumber(const std::string& text) {
  std::string record(updater::kInfoPartNumberOffset, 'x');
  record += text;
  record.push_back('\0');
  return record;
}

std::map<std::string, void*> RomLibrarySymbols() {
  return {{"Read_VGA_Rom_Value_byte", reinterpret_cast<void*>(&ReadRomByte)},
          {"Get_VGA_Bios_Infor", reinterpret_cast<void*>(&GetBiosInfo)},
          {"VGAROMMappingForULPS", reinterpret_cast<void*>(&MapRom)}};
}

VdkState& Vdk() {
  return vdkState;
}
void ResetVdk() {
  vdkState = VdkState{};
}

std::map<std::string, void*> VdkSymbols() {
  std::map<std::string, void*> symbols;
  for (const char* name : updater::kVdkFunctions)
    symbols[name] = reinterpret_cast<void*>(&Uncalled);
  symbols["Vdk_Main_Control_Create"] = reinterpret_cast<void*>(&Create);
  symbols["Vdk_Main_Control_Destroy"] = reinterpret_cast<void*>(&Destroy);
  symbols["Vdk_Adapter_NumberOfAdapters_Get"] = reinterpret_cast<void*>(&AdapterCount);
  symbols["Vdk_Adapter_AdapterInfo_Get"] = reinterpret_cast<void*>(&AdapterInfo);
  symbols["Vdk2_Turbocraft_Caps"] = reinterpret_cast<void*>(&TurbocraftCaps);
  symbols["Vdk2_Turbocraft8_Init_SettingX2_Get"] = reinterpret_cast<void*>(&InitX2);
  symbols["Vdk2_Turbocraft8_Current_SettingX2_Get"] = reinterpret_cast<void*>(&CurrentX2);
  symbols["Vdk2_New_QueryPMLogData_Get"] = reinterpret_cast<void*>(&PmLog);
  return symbols;
}

}  // namespace updater_test
