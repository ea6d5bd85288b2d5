#include "gui/win/page_restart.h"

#include "gui/gui_state.h"
#include "gui/image_texts.h"
#include "gui/system_facts.h"
#include "gui/win/app.h"
#include "gui/win/page_system.h"
#include "hwaccess/hwaccess.h"
#include "platform/registry.h"
#include "platform/services.h"

namespace gui {
namespace {
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunValue[] = "romforgeWin";
constexpr auto kRoot = platform::RegistryRoot::LocalMachine;
}  // namespace

void RemoveRunKey() {
  platform::Registry& r = *platform::Current().registry;
  r.CreateKey(kRoot, kRunKey);
  r.DeleteValue(kRoot, kRunKey, kRunValue);
}

void AddRunKey() {
  platform::Registry& r = *platform::Current().registry;
  // The program's own path, quoted, so a directory with blanks starts the program itself.
  const std::string text =
      "\"" + GetProgramDirectory(platform::Current().desktop->ModulePath()) + "romforgeWin.exe\"";
  if (r.CreateKey(kRoot, kRunKey))
    r.SetValue(kRoot, kRunKey, kRunValue, platform::RegistryStringValue(text));
}

int SetDisableAgpFastWrite(int value) {
  const std::array<std::uint8_t, 16> query = EscapeQueryRecord(kQueryDriverKey);
  std::array<std::uint8_t, kDriverKeyBytes> output = DriverKeyOutputBuffer();
  const int r = sys::DriverEscape(query.data(), query.size(), output.data(), output.size());
  const std::string path = DriverKeyPath(r, output.data(), output.size());
  if (path.empty()) return 0;
  platform::Registry& registry = *platform::Current().registry;
  if (!registry.CreateKey(kRoot, path)) return 0;
  platform::RegistryValue v;
  v.type = platform::kRegDword;
  v.data = {std::uint8_t(value), 0, 0, 0};
  return registry.SetValue(kRoot, path, "DisableAGPFW", v) ? 1 : 0;
}

bool IsAgpFastWriteOn(bool pcieAdapter) {
  if (pcieAdapter || !Gui().displayFound) return false;
  return (MmioReadByte(0xF60) & 0x10) != 0;
}

bool ContinuesFromRunValue() {
  return freshStart == 0;
}

bool RequestRestart() {
  return false;
}

}  // namespace gui
