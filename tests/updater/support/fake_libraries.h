#pragma once
// The two outside libraries as plain functions over one scripted state each, with the updater's
// calls journaled. Symbols come as the name-to-address maps a FakeModule serves.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "updater/library_calls.h"

namespace updater_test {

struct RomLibraryState {
  std::string rom;         // the card's VBIOS as the library reads it; past its end 0xFF
  std::string infoRecord;  // bytes the information call copies into the updater's record
  int mapCalls = 0;
  int infoCalls = 0;
  std::vector<int32_t> offsetsRead;
  std::vector<std::string> calls;
};
RomLibraryState& RomLibrary();
void ResetRomLibrary();
// The information record with a part-number text at its place.
std::string InfoRecordWithPartNumber(const std::string& text);
std::map<std::string, void*> RomLibrarySymbols();

struct VdkAdapter {
  int32_t index;
  int32_t bus;
  int32_t version;
};

struct VdkState {
  std::vector<VdkAdapter> adapters;
  int32_t reportedCount = -1;  // -1: the number of adapters above
  int32_t createResult = 0;
  int32_t countResult = 0;
  int32_t initResult = 0;
  int32_t currentResult = 0;
  int32_t pmLogResult = 0;
  int32_t caps = int32_t(updater::VDK_TC8_TEMPERATURE_FAN);
  int32_t temperature = 45;
  int32_t listCount = 4;  // entries the X2 calls hand back
  bool allocateOnFailure = false;
  int readyFromAttempt = 1;  // the temperature reads 0 before this Create call
  int creates = 0;
  int destroys = 0;
  std::vector<int32_t> capsAdapters;    // adapter indices passed to the caps call
  std::vector<int32_t> probedAdapters;  // passed to the performance-log call
  std::vector<std::string> calls;
  updater::VdkAllocFn alloc = nullptr;
  int32_t infoSizePassed = 0;
};
VdkState& Vdk();
void ResetVdk();
std::map<std::string, void*> VdkSymbols();

}  // namespace updater_test
