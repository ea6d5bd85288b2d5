#include "gui/win/page_system.h"

#include "platform/services.h"

namespace gui::sys {
namespace {
const platform::Services& S() {
  return platform::Current();
}
}  // namespace

std::optional<PowerReading> PowerStatus() {
  platform::PowerStatusRecord s;
  if (!S().powerStatus->GetSystemPowerStatus(&s)) return std::nullopt;
  return PowerReading{s.acLine, s.batteryFlag, s.batteryPercent};
}

MemoryFacts MemoryStatus() {
  platform::MemoryStatusRecord m;
  if (!S().system->GlobalMemoryStatus(&m)) return {};
  return {m.totalPhysical, m.availablePhysical};
}

CpuidRegs Cpuid(std::uint32_t leaf) {
  const platform::CpuidRegisters r = S().system->Cpuid(leaf);
  return {r.eax, r.ebx, r.ecx, r.edx};
}

void ScreenSize(int* width, int* height) {
  *width = S().display->ScreenWidth();
  *height = S().display->ScreenHeight();
}

std::optional<DisplayDevice> EnumDisplayDevice(std::uint32_t index) {
  platform::DisplayDeviceRecord d;
  if (!S().display->EnumDisplayDevice(index, &d)) return std::nullopt;
  return DisplayDevice{d.name, d.text, d.id, d.key};
}

int DriverEscape(const std::uint8_t* input, std::size_t inputLength, std::uint8_t* output,
                 std::size_t outputLength) {
  platform::Display& display = *S().display;
  platform::DeviceContext dc = display.GetScreenDc();
  if (dc == nullptr) return -1;
  const int r = display.ExtEscape(dc, kDriverEscape, input, std::uint32_t(inputLength), output,
                                  std::uint32_t(outputLength));
  display.ReleaseScreenDc(dc);
  return r;
}

std::uint64_t DirectDrawFreeVideoMemory() {
  return S().display->DirectDrawFreeVideoMemory().value_or(0);
}

namespace {
std::optional<std::string> Chosen(const platform::FileDialogResult& r) {
  if (r.answer != platform::FileDialogAnswer::kOk) return std::nullopt;
  return r.path;
}
platform::FileDialogRequest Request(HWND owner, const std::string& initialName,
                                    std::uint32_t flags) {
  platform::FileDialogRequest request;
  request.owner = owner;
  request.flags = flags;
  request.initialName = initialName;
  request.filter = "All Files (*.*)|*.*||";
  request.maxPath = 2048;
  return request;
}
}  // namespace

std::optional<std::string> OpenFileName(HWND owner, const std::string& initialName,
                                        std::uint32_t flags) {
  return Chosen(S().fileDialogs->OpenFileName(Request(owner, initialName, flags)));
}
std::optional<std::string> SaveFileName(HWND owner, const std::string& initialName,
                                        std::uint32_t flags) {
  return Chosen(S().fileDialogs->SaveFileName(Request(owner, initialName, flags)));
}

std::string CurrentDirectory() {
  return S().fileDialogs->CurrentDirectory();
}

void SetExecutionState(std::uint32_t flags) {
  S().powerStatus->SetThreadExecutionState(flags);
}

int MessageBoxOwned(HWND owner, const std::string& text, const std::string& caption,
                    std::uint32_t type) {
  return S().desktop->ShowOwnedMessageBox(owner, text, caption, type);
}

}  // namespace gui::sys
