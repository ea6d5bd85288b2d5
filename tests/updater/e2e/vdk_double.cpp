// The display driver's library with one adapter. "zuqvdk.ctl" beside it scripts it:
// "ready_after N" (the edge temperature reads 0 until the N-th context creation), "never" (it
// always reads 0), "create_fails", "version V" (the adapter's tuning interface version). The
// number of context creations is kept in "zuqvdk.state" beside it, so it survives the updater
// unloading the library between attempts. Built without `Vdk2_Desktop_Device_Destroy` as the
// variant that lacks an export.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "double_files.h"

namespace {

using AllocFn = void* (*)(int32_t);
AllocFn alloc = nullptr;

std::string Beside(const char* name) {
  return doubles::FolderOf(reinterpret_cast<const void*>(&Beside)) + name;
}

std::string Control() {
  std::string control;
  doubles::ReadWhole(Beside("zuqvdk.ctl"), control);
  return control;
}

int Creations() {
  std::string state;
  doubles::ReadWhole(Beside("zuqvdk.state"), state);
  return std::atoi(state.c_str());
}

}  // namespace

#define VDK_EXPORT extern "C" __declspec(dllexport) int32_t

VDK_EXPORT Vdk_Main_Control_Create(AllocFn callback, int32_t) {
  alloc = callback;
  doubles::WriteWhole(Beside("zuqvdk.state"), std::to_string(Creations() + 1));
  return doubles::Setting(Control(), "create_fails").empty() ? 0 : 1;
}
VDK_EXPORT Vdk_Main_Control_Destroy() {
  return 0;
}
VDK_EXPORT Vdk_Adapter_NumberOfAdapters_Get(int32_t* count) {
  *count = 1;
  return 0;
}
VDK_EXPORT Vdk_Adapter_AdapterInfo_Get(void* records, int32_t size) {
  if (size < 1572) return 1;
  int32_t index = 0, bus = 3;
  std::memcpy(static_cast<uint8_t*>(records) + 4, &index, 4);
  std::memcpy(static_cast<uint8_t*>(records) + 264, &bus, 4);
  return 0;
}
VDK_EXPORT Vdk2_Turbocraft_Caps(void*, int32_t, int32_t* supported, int32_t* enabled,
                                int32_t* version) {
  *supported = 1;
  *enabled = 1;
  *version = std::atoi(doubles::Setting(Control(), "version", "8").c_str());
  return 0;
}
VDK_EXPORT Vdk2_Turbocraft8_Init_SettingX2_Get(void*, int32_t, int32_t* caps, int32_t* count,
                                               int32_t** list) {
  *caps = 0x40;
  *count = 2;
  *list = static_cast<int32_t*>(alloc(2 * 16));
  if (*list) std::memset(*list, 0, 2 * 16);
  return 0;
}
VDK_EXPORT Vdk2_Turbocraft8_Current_SettingX2_Get(void*, int32_t, int32_t* count, int32_t** list) {
  *count = 2;
  *list = static_cast<int32_t*>(alloc(2 * 4));
  if (*list) std::memset(*list, 0, 2 * 4);
  return 0;
}
VDK_EXPORT Vdk2_New_QueryPMLogData_Get(void*, int32_t, int32_t* record) {
  std::string control = Control();
  int readyAfter = std::atoi(doubles::Setting(control, "ready_after", "1").c_str());
  bool ready = doubles::Setting(control, "never").empty() && Creations() >= readyAfter;
  record[0] = 2052;
  record[1 + 8 * 2] = 1;
  record[1 + 8 * 2 + 1] = ready ? 52 : 0;
  return 0;
}
VDK_EXPORT Vdk_AdapterX2_Caps() {
  return 1;
}
VDK_EXPORT Vdk2_Adapter_Active_Get() {
  return 1;
}
VDK_EXPORT Vdk2_Adapter_RegValueInt_Get() {
  return 1;
}
VDK_EXPORT Vdk2_Turbocraft8_Init_Setting_Get() {
  return 1;
}
VDK_EXPORT Vdk2_Turbocraft8_Current_Setting_Get() {
  return 1;
}
VDK_EXPORT Vdk2_Turbocraft8_Setting_Set() {
  return 1;
}
VDK_EXPORT Vdk2_Adapter_PMLog_Support_Get() {
  return 1;
}
VDK_EXPORT Vdk2_Adapter_PMLog_Start() {
  return 1;
}
VDK_EXPORT Vdk2_Adapter_PMLog_Stop() {
  return 1;
}
VDK_EXPORT Vdk2_Desktop_Device_Create() {
  return 1;
}
#ifndef VDK_WITHOUT_DESKTOP_DESTROY
VDK_EXPORT Vdk2_Desktop_Device_Destroy() {
  return 1;
}
#endif
