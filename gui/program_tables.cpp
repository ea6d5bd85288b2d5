// The program flow's tables: step codes to caller actions, result codes to strings.
#include "gui/program_tables.h"

#include <cstdio>
#include <cstring>

namespace gui {
namespace {

struct CodeString {
  std::int32_t code;
  int stringId;
};

constexpr CodeString kCheckTable[] = {{2, 33},  {3, 32},  {4, 26},  {7, 34},  {10, 35}, {16, 36},
                                      {18, 37}, {20, 38}, {22, 39}, {24, 24}, {26, 40}};

// The result table: one row per code, a column per OEM mode. 0 in a column: the run's own text.
struct ResultRow {
  std::int32_t code;
  int mode0, mode1, mode2;
  bool emptyBoxInMode2;
};
constexpr ResultRow kResultTable[] = {
    {0, 22, 22, 22, false},   {2, 33, 33, 33, false},  {3, 32, 32, 32, false},
    {4, 26, 4, 4, false},     {7, 34, 34, 34, false},  {10, 35, 35, 35, false},
    {16, 36, 3, 108, false},  {18, 37, 3, 108, false}, {20, 38, 3, 108, false},
    {22, 39, 3, 108, true},   {24, 24, 3, 108, false}, {26, 40, 40, 40, false},
    {34, 1089, 3, 108, true},
};

constexpr std::int32_t kEndsOemRun[] = {4, 18, 20, 22, 24, 34};

struct StepRow {
  std::int32_t code;
  ProgramStep step;
};
const StepRow kStepTable[] = {
    {0, {StepAction::kReturn, "Your VBIOS was programmed successfully."}},
    {7, {StepAction::kReturn, "ROM not erased\n"}},
    {8, {StepAction::kContinue, nullptr, kStepTextProgramming}},
    {16, {StepAction::kContinue}},
    {17, {StepAction::kContinue}},
    {18, {StepAction::kReturn, "Mem setting mismatched\n"}},
    {19, {StepAction::kContinue}},
    {20, {StepAction::kReturn, "SSID mismatched\n", nullptr, false, false, true}},
    {21, {StepAction::kContinue, nullptr, nullptr, false, false, true}},
    {22, {StepAction::kReturn, "P/N mismatched\n", nullptr, false, false, false, true}},
    {23, {StepAction::kContinue, nullptr, nullptr, false, false, false, true}},
    {24, {StepAction::kReturn, "Invalid PC BIOS image\n"}},
    {26, {StepAction::kReturn, nullptr, nullptr, false, true}},
    {33, {StepAction::kContinue}},
    {34,
     {StepAction::kReturn, nullptr, nullptr, false, false, false, false,
      "BIOS authentication signature mismatched\n"}},
};

struct ErrorText {
  std::uint32_t error;
  const char* text;
  bool withAddress;
};
constexpr ErrorText kFlashErrors[] = {
    {5, "ASIC not idle after write enable\n", false},
    {6, "ROM not idle after write enable\n", false},
    {7, "Write enable not set\n", false},
    {8, "ASIC not idle after write disable\n", false},
    {9, "ROM not idle after write disable\n", false},
    {10, "Write enable not reset\n", false},
    {11, "ASIC not idle after write at %05X\n", true},
    {12, "ROM not idle after write at %05X\n", true},
    {13, "Write fail at %05X\n", true},
};

}  // namespace

int CheckRunStringId(std::int32_t code) {
  for (const CodeString& row : kCheckTable)
    if (row.code == code) return row.stringId;
  return kStringCheckFailed;
}

int OemRefusalStringId(int oemMode) {
  return oemMode == 2 ? kStringOemRefused2 : kStringOemRefused1;
}

int OemCheckRunStringId(std::int32_t code, int oemMode) {
  return code == 4 ? kStringOemAlreadyDone : OemRefusalStringId(oemMode);
}

ResultMessage ResultMessageFor(std::int32_t code, int oemMode, std::string_view runMessage) {
  for (const ResultRow& row : kResultTable) {
    if (row.code != code) continue;
    if (oemMode == 1) return {row.mode1, false};
    if (oemMode == 2) return {row.mode2, row.emptyBoxInMode2};
    return {row.mode0, false};
  }
  if (runMessage.empty()) return {kStringFail, false};
  return {0, false};
}

bool ResultEndsOemRun(std::int32_t code) {
  for (std::int32_t c : kEndsOemRun)
    if (c == code) return true;
  return false;
}

bool RunLeavesRomOpen(std::int32_t code) {
  return code == 5 || code == 11;
}

ProgramStep ProgramStepFor(std::int32_t code, bool checkOnly) {
  if (code == 5) {
    if (checkOnly) return {StepAction::kReturn};
    ProgramStep erase{StepAction::kContinue, nullptr, kStepTextErasing};
    erase.eraseMessage = true;
    return erase;
  }
  if (code >= 35) return {StepAction::kLeaveLoop};
  for (const StepRow& row : kStepTable)
    if (row.code == code) return row.step;
  return {StepAction::kLeaveLoop};
}

const char* LeftLoopMessage(std::int32_t code) {
  return code == 4 ? "ROM already programmed" : nullptr;
}

std::string EraseStepMessage(std::string_view flashName, bool settingsPreserved) {
  std::string text = "Flash type: " + std::string(flashName) + "\n";
  if (settingsPreserved) text += "Preserve ROM settings\n";
  return text;
}

std::string FlashErrorMessage(std::uint32_t error, std::uint64_t address) {
  for (const ErrorText& row : kFlashErrors) {
    if (row.error != error) continue;
    if (!row.withAddress) return row.text;
    char text[96];
    std::snprintf(text, sizeof text, row.text, static_cast<unsigned>(address));
    return text;
  }
  return {};
}

std::string IdChangeFlashErrorMessage(std::uint32_t error, std::uint64_t address) {
  std::string text = FlashErrorMessage(error, address);
  return text.empty() ? "Write fail\n" : text;
}

bool PartNumberCheckRefuses(const char* romPartNumber, const char* imagePartNumber) {
  if (romPartNumber == nullptr || romPartNumber[0] == '\0') return false;
  if (imagePartNumber == nullptr) return true;
  return std::strncmp(romPartNumber, imagePartNumber, 10) != 0;
}

IdChangeStep IdChangeStepFor(std::int32_t code, bool imageValid) {
  IdChangeStep step;
  switch (code) {
    case 0:
      step.printProgress = true;
      break;
    case 5:
      step = {StepAction::kContinue, false, true};
      break;
    case 8:
      step = {StepAction::kContinue, false};
      break;
    case 7:
      step.printLine = "ROM not erased\n";
      break;
    case 24:
      step.printLine = imageValid ? "ROM ssid not found\n" : "Invalid PC BIOS image\n";
      break;
    case 26:
      step.flashErrorMessage = true;
      step.printProgress = true;
      break;
    default:
      break;
  }
  return step;
}

PcieFlashRegisters PcieFlashRegistersFrom(const PcieFlashRegisters& saved) {
  return {saved.pll13 | 0x7EFF8000u, saved.pll30 | 0x1E000u, saved.pll53 & ~0x10000u,
          std::uint16_t(saved.configWord68 & ~0x3u)};
}

}  // namespace gui
