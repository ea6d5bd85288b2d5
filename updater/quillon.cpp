#include "updater/quillon.h"

#include "updater/batch_texts.h"

namespace updater {

void Quillon::EndProgram(const std::string& caption, const std::string& text) {
  host_.dialogs.MessageBox(text, caption, platform::BoxButtons::kOk);
  throw ProgramEnd{0};
}

int Quillon::Run() {
  try {
    auto answer = host_.dialogs.MessageBox(
        "The VBIOS is about to be updated.Please ensure graphics driver has been installed "
        "before clicking \"OK\".",
        "Message", platform::BoxButtons::kOkCancel);
    if (answer != platform::BoxAnswer::kOk) return 0;
    WaitForDisplayDriver();
    InstallToolDriver();
    LoadPartNumberList();
    LoadRomAccessLibrary();
    ReadPpidFromCardRom();
    ReadCardPartNumber();
    MakeRomFileName();
    if (!IsPartNumberListed()) {
      host_.dialogs.MessageBox("Your graphic card no need to update VBIOS!", "Message",
                               platform::BoxButtons::kOk);
      return 0;
    }
    bool flashed = false;
    try {
      // A stamped copy left by a run that was cut off never goes out as the shipped image.
      RestorePristineImage();
      // A card with a PPID is only flashed with it stamped; a part number that can't name a
      // batch line is refused by the flash step without touching any file.
      if (!cardPpid_.empty() && IsBatchSafePartNumber(cardPartNumber_)) StampPpidIntoRom();
      flashed = RunVbiosFlash();
    } catch (const ProgramEnd&) {
      RestorePristineImage();
      throw;
    }
    RestorePristineImage();
    if (!flashed) return 0;
    host_.dialogs.MessageBox(
        "The VBIOS has been updated successfull.Please click \"OK\" to reboot your system.",
        "Update success", platform::BoxButtons::kOk);
    ExitSystem();
    return 0;
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
}

}  // namespace updater
