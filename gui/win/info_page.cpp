#include "gui/win/info_page.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>

#include "flash/rom_image.h"
#include "gui/gui_state.h"
#include "gui/image_texts.h"
#include "gui/info_fields.h"
#include "gui/program_tables.h"
#include "gui/win/app.h"
#include "gui/win/page_system.h"
#include "gui/win/res/resource_ids.h"
#include "gui/win/texts.h"
#include "platform/files.h"

namespace gui {
namespace {

constexpr std::size_t kInfoFileBytes = 128 * 1024;
constexpr UINT kStrNoAdapter = 33, kStrImageNotFound = 24;
constexpr std::uint32_t kEsContinuous = 0x80000000, kEsSystemRequired = 0x1;

struct Caption {
  int control;
  UINT text;
};
constexpr Caption kCaptions[] = {
    {IDC_INFO_FRAME, 84},
    {IDC_INFO_IDS_GROUP, 77},
    {IDC_INFO_SSID_LABEL, 81},
    {IDC_INFO_SVID_LABEL, 82},
    {IDC_INFO_CHANGE_IDS, 83},
    {IDC_INFO_FILE_GROUP, 85},
    {IDC_INFO_LOAD, 89},
    {IDC_INFO_FILE_LABEL, 88},
    {IDC_INFO_FILE_LENGTH_LABEL, 86},
    {IDC_INFO_FILE_CRC_LABEL, 87},
    {IDC_INFO_FILE_CHECK, 90},
    {IDC_INFO_ROM_GROUP, 92},
    {IDC_INFO_ROM_LENGTH_LABEL, 86},
    {IDC_INFO_ROM_CRC_LABEL, 87},
    {IDC_INFO_ROM_CHECK, 91},
    {IDC_INFO_NEW_BIOS_GROUP, 59},
    {IDC_INFO_NEW_BIOS, 60},
    {IDC_INFO_CHIP_GROUP, 61},
    {IDC_INFO_CHIP_AUTO, 62},
    {IDC_INFO_CHIP_SST, 76},
    {IDC_INFO_CHIP_ST, 75},
    {IDC_INFO_CHIP_ATMEL, 63},
    {IDC_INFO_UNUSED_GROUP, 78},
    {IDC_INFO_UNUSED_RADIO1, 79},
    {IDC_INFO_UNUSED_RADIO2, 80},
    {IDC_INFO_UNUSED_BUTTON, 89},
};

}  // namespace

CBurnwellInfo::CBurnwellInfo() : PropertyPage(IDD_INFO_PAGE) {
  flags() &= ~DWORD(PSP_HASHELP);
  BindText(IDC_INFO_SSID, &ssid_);
  BindText(IDC_INFO_SVID, &svid_);
  BindText(IDC_INFO_ROM_LENGTH, &romLength_);
  BindText(IDC_INFO_ROM_CRC, &romCrc_);
  BindCheck(IDC_INFO_NEW_BIOS, &newBiosChecked_);
}

int CBurnwellInfo::Box(const std::string& text, const char* caption) {
  return sys::MessageBoxOwned(Owner(), text, caption ? caption : "", MB_OK);
}

std::string CBurnwellInfo::GetText(int id) const {
  char text[2049] = {};
  GetDlgItemTextA(hwnd(), id, text, sizeof text);
  return text;
}

void CBurnwellInfo::SetText(int id, const std::string& text) {
  SetDlgItemTextA(hwnd(), id, text.c_str());
}

bool CBurnwellInfo::Ready() {
  if (Gui().flashCmd == nullptr) {
    okDlg_.oemMode = Config().oemMode;
    okDlg_.text = Text(kStrNoAdapter);
    okDlg_.DoModal(Owner());
    return false;
  }
  return !Gui().busy;
}

BOOL CBurnwellInfo::OnInitDialog() {
  for (const Caption& c : kCaptions) SetText(c.control, Text(c.text));
  // Alt+F6 builds the page anew while the options stay set: the controls show the options.
  ShowOptions();
  fileBuffer_.assign(kInfoFileBytes, 0);
  fileBytes_ = 0;
  UpdateData(false);
  UpdateData(true);
  return TRUE;
}

bool CBurnwellInfo::OptionsUsable() {
  return Gui().flashCmd != nullptr && !Gui().busy;
}

void CBurnwellInfo::ShowOptions() {
  int chip = IDC_INFO_CHIP_AUTO;
  if (const flashcmd::CFlashCmd* cmd = Gui().flashCmd.get()) {
    if (cmd->forceSst) chip = IDC_INFO_CHIP_SST;
    if (cmd->forceSt) chip = IDC_INFO_CHIP_ST;
    if (cmd->forceAtmel) chip = IDC_INFO_CHIP_ATMEL;
    newBiosChecked_ = cmd->newBios ? 1 : 0;
  }
  CheckRadioButton(hwnd(), IDC_INFO_CHIP_AUTO, IDC_INFO_CHIP_ATMEL, chip);
  CheckDlgButton(hwnd(), IDC_INFO_NEW_BIOS, newBiosChecked_ ? BST_CHECKED : BST_UNCHECKED);
  const BOOL usable = OptionsUsable() ? TRUE : FALSE;
  for (int id : {IDC_INFO_CHIP_AUTO, IDC_INFO_CHIP_SST, IDC_INFO_CHIP_ST, IDC_INFO_CHIP_ATMEL,
                 IDC_INFO_NEW_BIOS})
    EnableWindow(Item(id), usable);
}

bool CBurnwellInfo::OnSetActive() {
  ShowOptions();
  const GuiState& g = Gui();
  SetText(IDC_INFO_ROM_CRC, HexLower(g.romCrc[g.selected]));
  SetText(IDC_INFO_ROM_LENGTH, HexLower(g.romImageSize[g.selected]));
  return true;
}

bool CBurnwellInfo::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_INFO_LOAD:
      OnInfoLoadImage();
      return true;
    case IDC_INFO_FILE_CHECK:
      OnFileCrcCheck();
      return true;
    case IDC_INFO_ROM_CHECK:
      OnRomCrcCheck();
      return true;
    case IDC_INFO_NEW_BIOS:
      OnNewBiosOption();
      return true;
    case IDC_INFO_CHIP_AUTO:
    case IDC_INFO_CHIP_SST:
    case IDC_INFO_CHIP_ST:
    case IDC_INFO_CHIP_ATMEL:
      OnFlashChipOption(id);
      return true;
    case IDC_INFO_CHANGE_IDS:
      OnChangeSsidSvid();
      return true;
    default:
      return false;
  }
}

void CBurnwellInfo::OnFlashChipOption(int id) {
  // A click that still arrives (a button checks itself) is put back to the flags.
  if (!OptionsUsable()) {
    ShowOptions();
    return;
  }
  flashcmd::CFlashCmd* cmd = Gui().flashCmd.get();
  cmd->forceSst = id == IDC_INFO_CHIP_SST;
  cmd->forceSt = id == IDC_INFO_CHIP_ST;
  cmd->forceAtmel = id == IDC_INFO_CHIP_ATMEL;
  CheckRadioButton(hwnd(), IDC_INFO_CHIP_AUTO, IDC_INFO_CHIP_ATMEL, id);
}

void CBurnwellInfo::OnNewBiosOption() {
  if (!OptionsUsable()) {
    ShowOptions();
    return;
  }
  UpdateData(true);
  Gui().flashCmd->newBios = newBiosChecked_ ? 1 : 0;
}

void CBurnwellInfo::OnInfoLoadImage() {
  // File-only, so it needs no adapter; but not inside a run that is still going.
  if (Gui().busy) return;
  const std::string initial = sys::CurrentDirectory() + "\\test.rom";
  const std::optional<std::string> chosen = sys::OpenFileName(
      Owner(), initial, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  if (!chosen) return;
  SetText(IDC_INFO_FILE_PATH, *chosen);
  const std::string path = GetText(IDC_INFO_FILE_PATH);
  // A device, a pipe or a folder reads as a file that cannot be opened.
  std::FILE* f = platform::OpenRegularFile(path, "rb");
  if (f == nullptr) {
    // No facts of an earlier file stay beside a path that could not be read.
    SetText(IDC_INFO_FILE_PATH, "");
    SetText(IDC_INFO_FILE_LENGTH, "");
    SetText(IDC_INFO_FILE_CRC, "");
    std::fill(fileBuffer_.begin(), fileBuffer_.end(), 0);
    fileBytes_ = 0;
    Box("Cannot open file", "romforgeWin");
    return;
  }
  std::fill(fileBuffer_.begin(), fileBuffer_.end(), 0);
  fileBytes_ = std::fread(fileBuffer_.data(), 1, fileBuffer_.size(), f);
  const LoadedImageFacts facts = ImageFacts(fileBuffer_.data(), fileBytes_);
  if (facts.imageLength == 0) {
    Box("Invalid VBIOS image", "romforgeWin");
  } else {
    SetText(IDC_INFO_FILE_CRC, HexLower(facts.sum));
    SetText(IDC_INFO_FILE_LENGTH, HexLower(facts.imageLength));
    EnableWindow(Item(IDC_INFO_FILE_CRC), TRUE);
    EnableWindow(Item(IDC_INFO_FILE_LENGTH), TRUE);
    EnableWindow(Item(IDC_INFO_FILE_PATH), TRUE);
  }
  std::fclose(f);
}

void CBurnwellInfo::OnFileCrcCheck() {
  if (Gui().busy) return;
  if (GetText(IDC_INFO_FILE_PATH).empty()) {
    okDlg_.oemMode = Config().oemMode;
    okDlg_.text = Text(kStrImageNotFound);
    okDlg_.DoModal(Owner());
    return;
  }
  const std::uint32_t size = ParseHexPrefixed(GetText(IDC_INFO_FILE_LENGTH), 63).value_or(0);
  const std::uint32_t expected = ParseHexPrefixed(GetText(IDC_INFO_FILE_CRC), 63).value_or(0);
  if (size == 0) Box("Invalid size", "romforgeWin");
  const std::uint16_t sum = ByteSum16(fileBuffer_.data(), FileCheckBytes(size, fileBuffer_.size()));
  Box(FileChecksumMatches(sum, expected) ? "CRC check PASS" : "File CRC check FAIL", "romforgeWin");
}

void CBurnwellInfo::OnRomCrcCheck() {
  if (!Ready()) return;
  GuiState& g = Gui();
  UpdateData(true);
  g.flashCmd->romChecksum = 0;
  const std::optional<std::uint32_t> expected = ParseHexPrefixed(romCrc_, 255);
  if (!expected) {
    Box("Invalid expected CRC", nullptr);
    return;
  }
  const std::optional<std::uint32_t> length = ParseHexPrefixed(romLength_, 255);
  if (!length) {
    Box("Invalid expected length", nullptr);
    return;
  }
  g.busy = true;
  const int r = flashcmd::ReadRomRange(*g.flashCmd, g.selected, *length, std::uint16_t(*expected));
  g.busy = false;
  Box(r == 0 ? "ROM CRC check PASS" : "ROM CRC check FAIL", "romforgeWin");
}

void CBurnwellInfo::OnChangeSsidSvid() {
  if (!Ready()) return;
  UpdateData(true);
  const std::optional<std::uint16_t> vendor = ParseIdField(svid_);
  const std::optional<std::uint16_t> subsystem = ParseIdField(ssid_);
  // A field that is not an ID never reaches the ROM.
  std::int32_t r = -1;
  if (vendor && subsystem) {
    Gui().busy = true;
    sys::SetExecutionState(kEsContinuous | kEsSystemRequired);
    r = ChangeSsidSvid(Gui().selected, SubsystemDword(*subsystem, *vendor));
    sys::SetExecutionState(kEsContinuous);
    Gui().busy = false;
  }
  Box(r == 0 ? "SSID-SVID changed succesfully" : "SSID-SVID changes failed", "Zuq Burnwell");
}

std::int32_t CBurnwellInfo::ChangeSsidSvid(std::uint8_t adapter, std::uint32_t value) {
  flashcmd::CFlashCmd& cmd = *Gui().flashCmd;
  cmd.state = flashcmd::kResultFailed;
  std::uint32_t slot = value;
  const std::uint32_t newValue = value;
  for (;;) {
    flashcmd::ProgramSubsystemIds(cmd, adapter, slot, true);
    const std::int32_t code = cmd.state;
    const IdChangeStep s = IdChangeStepFor(code, cmd.imageValid == 1);
    if (s.printIds) {
      std::printf("Flash type: %s\n", cmd.adapters[adapter].flashName);
      std::printf("old ROM ssid = %08X\n", unsigned(slot));
      std::printf("new ROM ssid = %08X\n", unsigned(newValue));
    }
    if (s.flashErrorMessage)
      std::printf(
          "%s", IdChangeFlashErrorMessage(std::uint32_t(cmd.flash->error), cmd.flash->errorAddress)
                    .c_str());
    if (s.printProgress) {
      std::printf("%X/%Xh bytes programmed\n", unsigned(cmd.progress), unsigned(cmd.workLength));
      if (cmd.progress == cmd.workLength)
        std::printf("%X/%Xh bytes verified\n", unsigned(cmd.verifyPosition),
                    unsigned(cmd.workLength));
    }
    if (s.printLine != nullptr) std::printf("%s", s.printLine);
    if (s.action == StepAction::kContinue) continue;
    if (s.closeAccess) {
      flash::CFlash::CloseAccess(*cmd.flash);
      // As after every write of the command layer, the ROM is locked again.
      flashcmd::LockRom(cmd, adapter);
    }
    return code;
  }
}

}  // namespace gui
