#pragma once
// The call forms of the two outside libraries the updater loads: the board maker's ROM access
// library and the display driver's library. Both export plain C functions.
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define UPDATER_STDCALL __stdcall
#else
#define UPDATER_STDCALL
#endif

namespace updater {

// ROM access library.
inline constexpr char kRomAccessLibrary[] = "Parvane.dll";
using ReadRomByteFn = int32_t (*)(int32_t offset, int32_t reserved);
using GetBiosInfoFn = int32_t (*)(void* record);
using MapRomFn = int32_t (*)();
// Where the part-number text stands in the information record.
inline constexpr size_t kInfoPartNumberOffset = 260;

// Display library.
inline constexpr char kDisplayLibrary[] = "zuqvdkxx.dll";
inline constexpr char kDisplayLibraryAlt[] = "zuqvdkxy.dll";
using VdkAllocFn = void*(UPDATER_STDCALL*)(int32_t size);

inline constexpr size_t kAdapterRecordSize = 1572;
inline constexpr size_t kAdapterIndexOffset = 4;
inline constexpr size_t kAdapterBusOffset = 264;

struct Tc8InitEntry {
  int32_t featureId;
  int32_t defaultValue;
  int32_t minimum;
  int32_t maximum;
};

struct PmLogSensor {
  int32_t supported;
  int32_t value;
};
struct PmLogRecord {
  int32_t size;
  PmLogSensor sensors[256];
};
static_assert(sizeof(PmLogRecord) == 2052);
inline constexpr int kPmLogTemperatureEdge = 8;

using VdkCreateFn = int32_t (*)(VdkAllocFn alloc, int32_t enumConnected);
using VdkDestroyFn = int32_t (*)();
using VdkAdapterCountFn = int32_t (*)(int32_t* count);
using VdkAdapterInfoFn = int32_t (*)(void* records, int32_t size);
using VdkTurbocraftCapsFn = int32_t (*)(void* context, int32_t adapter, int32_t* supported,
                                        int32_t* enabled, int32_t* version);
using VdkTc8InitX2Fn = int32_t (*)(void* context, int32_t adapter, int32_t* caps, int32_t* count,
                                   Tc8InitEntry** list);
using VdkTc8CurrentX2Fn = int32_t (*)(void* context, int32_t adapter, int32_t* count,
                                      int32_t** list);
using VdkPmLogFn = int32_t (*)(void* context, int32_t adapter, PmLogRecord* record);

// Looked up in this order; a load counts only when every one is there.
inline constexpr const char* kVdkFunctions[19] = {
    "Vdk_Main_Control_Create",
    "Vdk_Main_Control_Destroy",
    "Vdk_Adapter_NumberOfAdapters_Get",
    "Vdk_Adapter_AdapterInfo_Get",
    "Vdk_AdapterX2_Caps",
    "Vdk2_Adapter_Active_Get",
    "Vdk2_Turbocraft_Caps",
    "Vdk2_Adapter_RegValueInt_Get",
    "Vdk2_Turbocraft8_Init_Setting_Get",
    "Vdk2_Turbocraft8_Current_Setting_Get",
    "Vdk2_Turbocraft8_Setting_Set",
    "Vdk2_New_QueryPMLogData_Get",
    "Vdk2_Turbocraft8_Init_SettingX2_Get",
    "Vdk2_Turbocraft8_Current_SettingX2_Get",
    "Vdk2_Adapter_PMLog_Support_Get",
    "Vdk2_Adapter_PMLog_Start",
    "Vdk2_Adapter_PMLog_Stop",
    "Vdk2_Desktop_Device_Create",
    "Vdk2_Desktop_Device_Destroy",
};

inline constexpr uint32_t VDK_TC8_POWER_LIMIT = 0x08;
inline constexpr uint32_t VDK_TC8_TEMPERATURE_FAN = 0x40;
inline constexpr uint32_t VDK_TC8_TEMPERATURE_SYSTEM = 0x80;

}  // namespace updater
