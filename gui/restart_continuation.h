#pragma once
// Restart continuation of the dialog program: the Run-key value that has Windows start the
// flasher again after a restart, the AGP fast-write workaround the display driver applies
// across that restart, the PCI Express registers set while flashing and restored at exit, the
// restart request with its privilege step, and the clean-up before every orderly exit.
//
// Hardware access goes through hwaccess (the display adapter's PLL, MMIO and configuration
// space); the registry, the token and the restart through the installed platform services.
#include <cstdint>
#include <optional>
#include <string>

#include "gui/display_escape.h"
#include "platform/restart.h"

namespace gui {

// Texts by number used here and by the callers of these functions.
enum : int {
  kTextRebootPrompt = 21,      // "You have to reboot the system before the changes take effect"
  kTextOem1RestartFresh = 29,  // the flash continues once the system has restarted
  kTextOem1Restart = 30,
  kTextWorkaroundFailed = 8,  // the program flow's text when DisableAGPFW cannot be set
  kTextOem2RestartFresh = 106,
  kTextOem2Restart = 107,
};

constexpr char kRunKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunValueName[] = "romforgeWin";
constexpr char kWorkaroundValueName[] = "DisableAGPFW";

// The display adapter as the main page found it at start, and the registers saved from it.
// The page's shared state holds one (the fields keep their names there).
struct DisplayAdapterState {
  // The display-adapter search gave a location. Without one primaryBus:primaryDevFn stay 0:0.0,
  // the host bridge, and nothing here touches the hardware or the driver's registry key.
  bool found = false;
  uint8_t primaryBus = 0, primaryDevFn = 0;
  bool pcieAdapter = false;
  uint32_t savedPll13 = 0, savedPll30 = 0, savedPll53 = 0;
  uint16_t savedConfigWord68 = 0;
  // The flashing values are in the registers (WritePciExpressFlashRegisters ran): only then does
  // the clean-up write the saved values back. Cleared by that write.
  bool flashRegistersWritten = false;
};

// --- Run-key value -------------------------------------------------------------------------

// Opens or creates the Run key and deletes the value; errors are ignored. First thing of the
// main page at start.
void RemoveRunKey();
// Sets the value to the running program's full path in double quotes (a Run value is a
// command line, and the directory may hold blanks); registry errors are ignored. False, with
// nothing written, when the program's path cannot be had: a restart would not continue.
bool AddRunKey();
// Start-up: reads the Run value (whatever its length) and remembers for the whole run whether
// it existed, i.e. whether this start continues from it. The result is the directory to change
// into: the value without its quotes, up to and including the last backslash (a value without one
// is used as it stands). Nothing when there is no value.
std::optional<std::string> ReadRunValueAtStart();
// The directory part of a Run value, as ReadRunValueAtStart takes it.
std::string RunValueDirectory(const std::string& value);
// Whether a Run value existed at this start (ReadRunValueAtStart found one): the start is the
// continuation after a workaround restart, which must not ask for that restart again.
bool StartContinuesFromRunValue();

// --- Display adapter and AGP workaround ----------------------------------------------------

// The display-adapter search of the main page (highest bus 31): location and found flag.
void LocateDisplayAdapter(DisplayAdapterState& display);
// Saves PLL registers 13, 30 and 53 and configuration word 0x68 of the display adapter; no
// access without one (the saved values stay 0).
void SaveDisplayAdapterRegisters(DisplayAdapterState& display);
// Bit 4 of register byte 0xF60: false for a PCI Express adapter and without a display adapter
// (no access then).
bool IsAgpFastWriteOn(const DisplayAdapterState& display);
// Asks the display driver for its registry key (escape 0x7306, query 0x110004) and stores
// DisableAGPFW = value there, under HKEY_LOCAL_MACHINE. 1 when the value was set, else 0;
// without a display adapter 0 with no escape and no registry write.
int SetDisableAgpFastWrite(DisplayDriverEscape& escape, const DisplayAdapterState& display,
                           uint32_t value);
// Start of the main page, after the adapter rows: pcieAdapter from the adapter's capability
// list; when it is not PCI Express and fast write is off, DisableAGPFW = 0 (this clears the
// workaround after the restart that continued a flash). Nothing without a display adapter.
void DecidePciExpressAtStart(DisplayDriverEscape& escape, DisplayAdapterState& display);

// --- PCI Express registers while flashing --------------------------------------------------

// First step of Program, for a PCI Express display adapter: PLL 13 |= 0x7EFF8000, PLL 30 |=
// 0x1E000, PLL 53 bit 16 cleared, word 0x68 bits 0 and 1 cleared (all from the saved values),
// and notes that the clean-up must restore them. Nothing otherwise.
void WritePciExpressFlashRegisters(DisplayAdapterState& display);
// Writes the saved PLL 13, 30, 53 and word 0x68 back, only when the flashing values were
// written; once per write.
void RestorePciExpressRegisters(DisplayAdapterState& display);

// --- Restart -------------------------------------------------------------------------------

// Enables or disables (enable 0) one privilege of the token. 1 on success; 0 with
// "LookupPrivilegeValue error: %u\n" or "AdjustTokenPrivileges failed: %u\n" (the system
// error) on standard output.
int EnablePrivilege(platform::SystemRestart::Token token, const std::string& privilegeName,
                    int enable);
// The restart step: the process token, EnablePrivilege "SeShutdownPrivilege", the restart
// request (not forced). 0 when the system accepted the request, else its error. A privilege
// that could not be enabled is reported on standard output only and the request is made anyway.
uint32_t RequestSystemRestart();

// The forms RebootForChanges shows: the main page's message dialogs and the application's end.
class RebootForms {
 public:
  virtual ~RebootForms() = default;
  // COkDlg with string textId, its button chosen from the OEM mode as it is when shown.
  virtual void ShowOk(int textId) = 0;
  // CInitialDlg (Yes/No) with string textId: true for Yes.
  virtual bool AskYesNo(int textId) = 0;
  // Ends the process with code (output flushed, threads joined). Never returns.
  [[noreturn]] virtual void EndProcess(int code) = 0;
};

enum class RebootResult {
  kDeclined,       // OEM mode 0, the user said No: the caller goes on
  kRestartFailed,  // the system refused the request: show string 21, RestoreAndCleanup, exit 1
                   // (the Run value stays, so a restart by hand still continues the flash)
};

// OEM mode 1 or 2: string 29/106 on a fresh start of an AGP adapter (oemMode becomes 0 first,
// so the button reads "Continue"), else 30/107, then the restart. OEM mode 0: string 21 as
// Yes/No; No returns kDeclined, Yes restarts. An accepted restart ends the process with exit
// code 1 and no clean-up (the machine is going down).
RebootResult RebootForChanges(RebootForms& forms, int& oemMode, bool freshStart, bool pcieAdapter);

enum class AgpWorkaroundResult {
  kProgram,        // go on programming
  kFailed,         // DisableAGPFW could not be set: close the progress dialog, string 8,
                   // RestoreAndCleanup, exit code 1
  kRestartFailed,  // as RebootResult::kRestartFailed
};

// Step after the check run of Program. Fast write on: DisableAGPFW = 1. When it was set and
// the adapter is neither PCI Express nor a bridge adapter: AddRunKey and RebootForChanges,
// except on a start that continues from the Run value: the driver ignored the workaround, and
// restarting again would loop for ever, so programming goes on as after a declined restart.
// Without a Run value the restart is not asked for: kRestartFailed.
AgpWorkaroundResult ApplyAgpWorkaround(DisplayDriverEscape& escape,
                                       const DisplayAdapterState& display, bool bridgeAdapter,
                                       RebootForms& forms, int& oemMode, bool freshStart);

// --- Clean-up ------------------------------------------------------------------------------

// What the clean-up releases that the page and the application own.
class CleanupOwner {
 public:
  virtual ~CleanupOwner() = default;
  virtual void FreeImages() = 0;             // fileImage and every romImage buffer
  virtual void DestroyFlashCmd() = 0;        // CFlashCmd::Destroy, free, set to none
  virtual void DeleteSingleCpuThread() = 0;  // ends its worker; nothing when there is none
  virtual void FreeResourceLibrary() = 0;    // through the application, which frees it once
};

// Before every orderly exit of the main page, and when the sheet closes normally: the saved
// PCI Express registers back (only after a flash wrote them), then the owner's resources in
// this order: images, adapter-operations object, processor thread, resource library.
void RestoreAndCleanup(DisplayAdapterState& display, CleanupOwner& owner);

}  // namespace gui
