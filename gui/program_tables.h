#pragma once
// The tables of the main page's program flow: what each step code of the program engine asks
// of the caller that drives it (go on, stop, which message), which string a check run's or a
// real run's result shows in each OEM mode, and the OEM part-number check. The engine's step
// codes are the EngineResult values of adapter/flash_cmd.h.
#include <cstdint>
#include <string>
#include <string_view>

namespace gui {

// String ids of the satellite library used by the flow.
constexpr int kStringOemRefused1 = 3;       // OEM mode 1: image refused
constexpr int kStringOemAlreadyDone = 4;    // OEM modes: already programmed
constexpr int kStringProgrammed = 22;       // "Your VBIOS was programmed successfully."
constexpr int kStringImageNotFound = 24;    // "VBIOS image not found"
constexpr int kStringCheckFailed = 23;      // check run: any code the check table lacks
constexpr int kStringAdapterNotFound = 33;  // also: an operation without adapter list
constexpr int kStringFail = 40;             // "Fail"; also a result that left no text
constexpr int kStringOemRefused2 = 108;     // OEM mode 2: image refused

// Texts of the progress dialog's step line.
constexpr char kStepTextErasing[] = "Erasing VBIOS in progress, please standby ...";
constexpr char kStepTextProgramming[] = "Programming VBIOS";

// Check run (check-only flag 1) that returned anything but 5, OEM mode 0: the check table
// (2->33, 3->32, 4->26, 7->34, 10->35, 16->36, 18->37, 20->38, 22->39, 24->24, 26->40, else 23).
int CheckRunStringId(std::int32_t code);
// The same in OEM modes 1 and 2 (and for the automatic check at start): 4 for code 4, else 3
// (mode 1) or 108 (mode 2).
int OemCheckRunStringId(std::int32_t code, int oemMode);
// 3 in OEM mode 1, 108 in OEM mode 2 (part-number refusal, image missing at start).
int OemRefusalStringId(int oemMode);

// What the result of the real run shows.
struct ResultMessage {
  int stringId = 0;            // the string to show; 0: show the run's message text
  bool emptyBoxFirst = false;  // first an empty message box captioned "2" (OEM mode 2)
};
// The result table. For a code the table does not name, the run's own message text; when that
// is empty, string 40, so a failure never shows an empty box. Code 0 gives string 22.
ResultMessage ResultMessageFor(std::int32_t code, int oemMode, std::string_view runMessage);
// Results after which OEM modes 1 and 2 end the process (exit code 0): 4, 18, 20, 22, 24, 34.
bool ResultEndsOemRun(std::int32_t code);

// Returns of the program engine that leave the ROM unlocked and flash access open: the check
// run's 5 (stopped before erasing) and the firmware path's 11. The caller closes access and
// locks the ROM on them.
bool RunLeavesRomOpen(std::int32_t code);

// What the caller of the program engine does after one step (ProgramSelectedAdapter).
enum class StepAction {
  kContinue,   // call the step again
  kReturn,     // return the code
  kLeaveLoop,  // leave the step loop (then code 4 gets "ROM already programmed")
};
struct ProgramStep {
  StepAction action = StepAction::kLeaveLoop;
  const char* message = nullptr;    // the run's message text becomes this (null: unchanged)
  const char* stepText = nullptr;   // the progress dialog's step line becomes this (null: kept)
  bool eraseMessage = false;        // message = EraseStepMessage(...)
  bool flashErrorMessage = false;   // message = FlashErrorMessage(...) unless that is empty
  bool printSsids = false;          // "Old SSID: %04X\n", "New SSID: %04X\n" to the output
  bool printPartNumbers = false;    // "Old P/N: %s\n", "New P/N: %s\n" to the output
  const char* printLine = nullptr;  // a line for the output
};
// The step table of the program engine's caller; codes of 35 and above leave the loop.
ProgramStep ProgramStepFor(std::int32_t code, bool checkOnly);
// The text after the loop for codes that left it: "ROM already programmed" for 4, else null.
const char* LeftLoopMessage(std::int32_t code);

// "Flash type: %s\n", then "Preserve ROM settings\n" when the settings were preserved.
std::string EraseStepMessage(std::string_view flashName, bool settingsPreserved);

// The flash context's write errors 5 to 13 as texts (11-13 with the failing address as
// "%05X"); empty for any other error.
std::string FlashErrorMessage(std::uint32_t error, std::uint64_t address);
// The same for the subsystem-ID change, where any other error reads "Write fail\n".
std::string IdChangeFlashErrorMessage(std::uint32_t error, std::uint64_t address);

// The OEM part-number check before a run: true when it refuses. Skipped (false) while the
// ROM's part number is still empty (nothing has read it yet); otherwise the two texts are
// compared as texts over at most 10 characters, so bytes after a terminator never decide.
bool PartNumberCheckRefuses(const char* romPartNumber, const char* imagePartNumber);

// The subsystem-ID change (ChangeSsidSvid) after one step of its engine.
struct IdChangeStep {
  StepAction action = StepAction::kReturn;  // kContinue or kReturn
  bool closeAccess = true;                  // close flash access before returning
  bool printIds = false;                    // "Flash type", "old ROM ssid", "new ROM ssid"
  bool printProgress = false;               // programmed and (when complete) verified lines
  bool flashErrorMessage = false;           // IdChangeFlashErrorMessage to the output
  const char* printLine = nullptr;          // a line for the output
};
// imageValid: the object's imageValid flag (code 24: "ROM ssid not found\n" when 1, else
// "Invalid PC BIOS image\n").
IdChangeStep IdChangeStepFor(std::int32_t code, bool imageValid);

// The display adapter's registers while a PCI Express adapter is flashed, from the values
// saved at start: PLL 13 OR 0x7EFF8000, PLL 30 OR 0x1E000, PLL 53 without bit 16, and
// configuration word 0x68 without bits 0 and 1. Written before the run; the saved values
// themselves are written back afterwards.
struct PcieFlashRegisters {
  std::uint32_t pll13 = 0, pll30 = 0, pll53 = 0;
  std::uint16_t configWord68 = 0;
};
PcieFlashRegisters PcieFlashRegistersFrom(const PcieFlashRegisters& saved);

}  // namespace gui
