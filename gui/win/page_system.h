#pragma once
// What the pages ask of the system beyond their own windows: power and memory status, the
// processor's identification, the screen and its display devices, the display driver's private
// queries, file dialogs, the current directory, the execution state and message boxes with an
// owner.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/device_lists.h"
#include "gui/system_facts.h"

namespace gui::sys {

std::optional<PowerReading> PowerStatus();
struct MemoryFacts {
  std::uint64_t totalPhysical = 0, availablePhysical = 0;
};
MemoryFacts MemoryStatus();
CpuidRegs Cpuid(std::uint32_t leaf);
void ScreenSize(int* width, int* height);

struct DisplayDevice {
  std::string name, description, id, key;
};
std::optional<DisplayDevice> EnumDisplayDevice(std::uint32_t index);

// The display driver's escape 0x7306 on the screen: the result and the output bytes (the
// caller's buffer as prepared, changed by the driver).
int DriverEscape(const std::uint8_t* input, std::size_t inputLength, std::uint8_t* output,
                 std::size_t outputLength);
// Free video memory in bytes from DirectDraw; 0 when it cannot be asked.
std::uint64_t DirectDrawFreeVideoMemory();

// File dialogs owned by owner; the chosen full path, nothing on Cancel.
std::optional<std::string> OpenFileName(HWND owner, const std::string& initialName,
                                        std::uint32_t flags);
std::optional<std::string> SaveFileName(HWND owner, const std::string& initialName,
                                        std::uint32_t flags);
std::string CurrentDirectory();
void SetExecutionState(std::uint32_t flags);
int MessageBoxOwned(HWND owner, const std::string& text, const std::string& caption,
                    std::uint32_t type);

}  // namespace gui::sys
