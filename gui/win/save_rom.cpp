// Saving the selected adapter's ROM to a file, and the ROM checksum shown beside its size.
#include <windows.h>
// After windows.h, whose types they use.
#include <commdlg.h>

#include <cstdio>

#include "gui/adapter_rows.h"
#include "gui/device_lists.h"
#include "gui/gui_state.h"
#include "gui/image_texts.h"
#include "gui/win/main_page.h"
#include "gui/win/page_system.h"
#include "gui/win/texts.h"
#include "platform/files.h"

namespace gui {
namespace {
constexpr UINT kStrNotice = 100, kStrSaved = 99, kStrReadError = 35;
}

void CBurnwellMain::OnSaveRom() {
  GuiState& g = Gui();
  if (!Ready()) return;
  g.busy = true;
  const std::string initial = sys::CurrentDirectory() + "\\bios.rom";
  const std::optional<std::string> path = sys::SaveFileName(
      Owner(), initial,
      OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT);
  if (!path) {
    g.busy = false;
    return;
  }
  flashcmd::CFlashCmd& cmd = *g.flashCmd;
  const flashcmd::AdapterRecord& a = cmd.adapters[g.selected];
  const std::uint8_t devfn = std::uint8_t(a.device << 3 | a.function);
  if (IsNoticeDeviceList(a.bus, devfn) || IsNoticeDeviceRange(a.bus, devfn))
    ShowOk(Text(kStrNotice), 0);
  flashcmd::SelectAdapter(cmd, g.selected);
  const std::uint64_t length = cmd.flash->asicClass == kCaptureChipClass ? 256 : 0;
  // The file is written only from a read that worked: stale bytes of an earlier read never
  // reach it.
  cmd.workLength = 0;
  const int r = flashcmd::ReadRomHeader(cmd, g.selected, length);
  if (r != 0 || cmd.workLength == 0) {
    ShowOk(Text(kStrReadError));
    g.busy = false;
    return;
  }
  // A file the user agreed to overwrite is replaced only by a complete new one: the bytes go
  // to a file beside it, flushed to disk, closed and renamed over it. A failed write removes
  // that file and leaves the old one whole. What is no plain file (a device) is written in
  // place.
  const bool replace = platform::IsPlainFileOrAbsent(*path);
  std::string temp;
  bool written = false;
  if (std::FILE* f =
          replace ? platform::CreateFileBeside(*path, temp) : std::fopen(path->c_str(), "wb")) {
    const std::size_t bytes = std::size_t(cmd.workLength);
    written = std::fwrite(cmd.work.get(), 1, bytes, f) == bytes;
    if (replace) written = platform::FlushToDisk(f) && written;
    written = std::fclose(f) == 0 && written;
    if (replace && written) written = platform::MoveFileOver(temp, *path);
    if (!written && replace) std::remove(temp.c_str());
  }
  if (written)
    ShowOk(Text(kStrSaved));
  else
    Box("Cannot open file", "romforgeWin", MB_OK);
  g.busy = false;
}

int CBurnwellMain::ReadRomChecksum(std::uint8_t adapter, std::uint32_t length,
                                   std::uint32_t* checksum) {
  flashcmd::CFlashCmd& cmd = *Gui().flashCmd;
  if (!flashcmd::SelectAdapter(cmd, adapter)) return 0;
  const std::uint64_t n = flash::CFlash::Read(*cmd.flash, 0, length, cmd.work.get());
  cmd.workLength = n;
  flash::CFlash::CloseAccess(*cmd.flash);
  if (n != length) return 0;
  *checksum = ByteSum16(cmd.work.get(), std::size_t(n));
  return 1;
}

}  // namespace gui
