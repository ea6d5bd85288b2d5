#include "gui/win/main_page.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "flash/rom_image.h"
#include "gui/adapter_rows.h"
#include "gui/asic_revision.h"
#include "gui/display_location.h"
#include "gui/flasher_config.h"
#include "gui/gui_state.h"
#include "gui/image_texts.h"
#include "gui/product_names.h"
#include "gui/program_tables.h"
#include "gui/restart_continuation.h"
#include "gui/system_facts.h"
#include "gui/win/app.h"
#include "gui/win/page_system.h"
#include "gui/win/res/resource_ids.h"
#include "gui/win/texts.h"
#include "hwaccess/hwaccess.h"
#include "image/info.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/services.h"

namespace gui {
namespace {

using flashcmd::CFlashCmd;

constexpr UINT kStrPowerError = 25, kStrReadError = 35, kStrNoAdapter = 97, kStrSmallScreen = 98,
               kStrNotice = 100, kStrCritical = 7, kStrOemConfirm1a = 27, kStrOemConfirm1b = 28,
               kStrOemConfirm2a = 104, kStrOemConfirm2b = 105;
constexpr UINT_PTR kAutoProgramTimer = 1;
constexpr UINT kAutoProgramDelayMs = 1500;

// Captions of the page's controls by string id.
struct Caption {
  int control;
  UINT text;
};
constexpr Caption kCaptions[] = {
    {IDC_ADAPTER_GROUP, 41}, {IDC_ACTIVE_GFX_STRING, 42}, {IDC_ASIC_REVISION, 96},
    {IDC_DEVICEID_TXT, 43},  {IDC_FLASH_TYPE_TXT, 44},    {IDC_IMAGE_GROUP, 45},
    {IDC_VBIOS_CURR, 46},    {IDC_VBIOS_NEW, 47},         {IDC_FILENAME_STRING, 50},
    {IDC_FORCE, 49},         {IDC_LOAD_IMAGE, 9},         {IDC_PROGRAM, 10},
    {IDC_SAVE, 11},          {IDC_SYSTEM_GROUP, 51},      {IDC_CPU_VENDORID, 52},
    {IDC_CPU_NAME, 53},      {IDC_SYS_MEMORY, 54},        {IDC_SYS_MEMORY_FREE, 55},
    {IDC_VMEM_TOTAL, 56},    {IDC_VMEM_MCLK, 57},         {IDC_VMEM_SCLK, 58},
};

bool IsNoticeDevice(std::uint8_t bus, std::uint8_t devfn) {
  return IsNoticeDeviceList(bus, devfn) || IsNoticeDeviceRange(bus, devfn);
}

// A control's rectangle in the client coordinates of another window.
RECT RectIn(HWND control, HWND in) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, in, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

CBurnwellMain::CBurnwellMain() : PropertyPage(IDD_MAIN_PAGE) {
  flags() &= ~DWORD(PSP_HASHELP);
  BindCheck(IDC_FORCE, &forceChecked_);
  Gui().fileImage.assign(kMaxImageFileBytes, 0);
}

CBurnwellMain::~CBurnwellMain() {
  Gui().Release();
  singleCpu_.reset();
  if (marker_ != nullptr) DeleteObject(marker_);
}

HWND CBurnwellMain::Owner() const {
  HWND sheet = hwnd() ? GetParent(hwnd()) : nullptr;
  return sheet;
}

INT_PTR CBurnwellMain::ShowOk(const std::string& text, int oemMode) {
  okDlg_.oemMode = oemMode < 0 ? Config().oemMode : oemMode;
  okDlg_.text = text;
  return okDlg_.DoModal(Owner());
}

int CBurnwellMain::Box(const std::string& text, const char* caption, UINT type) {
  return sys::MessageBoxOwned(Owner(), text, caption ? caption : "", type);
}

void CBurnwellMain::SetText(int id, const std::string& text) {
  SetDlgItemTextA(hwnd(), id, text.c_str());
}

std::string CBurnwellMain::GetText(int id) const {
  char text[2049] = {};
  GetDlgItemTextA(hwnd(), id, text, sizeof text);
  return text;
}

bool CBurnwellMain::Ready() const {
  return Gui().flashCmd != nullptr && !Gui().busy;
}

void CBurnwellMain::EnableOperations(bool load, bool program, bool save) {
  EnableWindow(Item(IDC_LOAD_IMAGE), load);
  EnableWindow(Item(IDC_PROGRAM), program);
  EnableWindow(Item(IDC_SAVE), save);
}

// The screen's device context for the display driver's escape, released on every path.
int32_t PageEscape::Escape(uint32_t escape, const std::vector<uint8_t>& input,
                           std::vector<uint8_t>& output) {
  (void)escape;
  return sys::DriverEscape(input.data(), input.size(), output.data(), output.size());
}

void CBurnwellMain::FreeImages() {
  Gui().fileImage = {};
  for (auto& image : Gui().romImage) image = {};
}

void CBurnwellMain::DestroyFlashCmd() {
  Gui().Release();
}

void CBurnwellMain::DeleteSingleCpuThread() {
  singleCpu_.reset();
}

void CBurnwellMain::FreeResourceLibrary() {
  gui::FreeResourceLibrary();
}

void CBurnwellMain::ShowOk(int textId) {
  ShowOk(Text(UINT(textId)));
}

bool CBurnwellMain::AskYesNo(int textId) {
  initialDlg_.text = Text(UINT(textId));
  return initialDlg_.DoModal(Owner()) == IDOK;
}

void CBurnwellMain::EndProcess(int code) {
  // No clean-up on the way to a restart, but no thread outlives the process's end, and the
  // adapter-operations object goes before the process's static objects do (its flash
  // context's back-ends are among them).
  singleCpu_.reset();
  Gui().Release();
  gui::EndProcess(code);
}

void CBurnwellMain::RestoreAndCleanup() {
  if (cleanedUp_) return;
  cleanedUp_ = true;
  gui::RestoreAndCleanup(Gui().display, *this);
}

void CBurnwellMain::CleanExit(int code) {
  RestoreAndCleanup();
  CBurnwellMain::EndProcess(code);
}

BOOL CBurnwellMain::OnInitDialog() {
  if (font_ == nullptr) font_ = reinterpret_cast<HFONT>(SendMessageA(hwnd(), WM_GETFONT, 0, 0));
  Initialise();
  initialised_ = true;
  return TRUE;
}

bool CBurnwellMain::PowerLoop(bool strict) {
  for (;;) {
    std::optional<PowerReading> reading = sys::PowerStatus();
    if (!reading) return strict;  // the strict check goes on; the general one stops here
    if (!PowerNeedsRetry(*reading, strict)) return true;
    if (powerDlg_.DoModal(Owner()) != IDOK) CleanExit(1);
  }
}

bool CBurnwellMain::Initialise() {
  GuiState& g = Gui();
  const FlasherConfig& config = Config();
  // 1-2: the Run value of a restart is gone with this start; the display adapter.
  RemoveRunKey();
  LocateDisplayAdapter(g.display);

  // 3: the page needs 800 x 600.
  int width = 0, height = 0;
  sys::ScreenSize(&width, &height);
  if (width < 800 || height < 600) {
    ShowOk(Text(kStrSmallScreen), 1);
    CleanExit(1);
  }

  // 4: the registers a flash changes on a PCI Express adapter. Without a display adapter
  // nothing is read (0:0.0 is the host bridge).
  SaveDisplayAdapterRegisters(g.display);

  // 5: power.
  const bool strict = StrictPowerCheckAtStart(
      config.oemMode,
      g.display.found && IsPowerCheckedDevice(g.display.primaryBus, g.display.primaryDevFn));
  if (!PowerLoop(strict)) {
    ShowOk(Text(kStrPowerError));
    SetCaptions();
    // No adapter list exists: nothing may touch a ROM.
    EnableOperations(false, false, false);
    return false;
  }

  // 6-7.
  SetCaptions();
  UpdateData(true);
  if (g.display.found && IsNoticeDevice(g.display.primaryBus, g.display.primaryDevFn))
    ShowOk(Text(kStrNotice), 0);

  // 8: the adapters.
  g.flashCmd = std::make_unique<CFlashCmd>();
  CFlashCmd::Init(*g.flashCmd);
  if (flashcmd::ScanAdapters(*g.flashCmd, flashcmd::kMaxAdapters, false, true) == 0) {
    ShowOk(Text(kStrNoAdapter), 1);
    CleanExit(1);
  }
  // 9-10.
  marker_ = static_cast<HBITMAP>(
      LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_MARKER), IMAGE_BITMAP, 0, 0, 0));
  if (!BuildRows()) return false;

  // 11-12.
  g.selected = ButtonRowFor(g.selected);
  CheckRadioButton(hwnd(), IDC_CARD0, IDC_CARD2, IDC_CARD0 + g.selected);
  if (markers_[g.selected] != nullptr) ShowWindow(markers_[g.selected], SW_SHOW);
  ShowSelectedFacts();

  // 13.
  ShowSystemFacts();

  // 14.
  if (config.oemMode == 1 || config.oemMode == 2)
    SetText(IDC_CARD0 + g.selected, OemDisplayName(config.graphicsMarketingName));

  // 15-16.
  g.imageLoaded = false;
  DecidePciExpressAtStart(escape_, g.display);

  // 17.
  const bool configured = config.biosNameGiven == 1;
  if (configured) LoadConfiguredImage();

  // 18: the automatic check.
  const bool oem = config.oemMode == 1 || config.oemMode == 2;
  if (oem && config.autoProgram == 1) {
    char message[256] = {};
    const std::uint32_t code = ProgramSelectedAdapter(g.selected, message, true);
    if (code != flashcmd::kResultErase) {
      ShowOk(Text(UINT(OemCheckRunStringId(std::int32_t(code), config.oemMode))));
      CleanExit(0);
    }
  }

  // 19: the OEM confirmation on a fresh start.
  if (freshStart == 1 && oem) {
    bool go = true;
    if (config.oemMode == 1) {
      secondDlg_.text = Text(kStrOemConfirm1a) + config.oemVbiosVersion + Text(kStrOemConfirm1b);
      go = secondDlg_.DoModal(Owner()) == IDOK;
    } else {
      secondDlg_.text = Text(kStrOemConfirm2a);
      go = secondDlg_.DoModal(Owner()) == IDOK;
      if (go) {
        secondDlg_.text = config.oemVbiosVersion + Text(kStrOemConfirm2b);
        go = secondDlg_.DoModal(Owner()) == IDOK;
      }
    }
    if (!go) {
      RestoreAndCleanup();
      CloseHardwareAccess();
      CBurnwellMain::EndProcess(1);
    }
  }

  // 20.
  if (config.autoProgram == 1) {
    if (configured && g.imageLoaded)
      SetTimer(hwnd(), kAutoProgramTimer, kAutoProgramDelayMs, nullptr);
    else
      ShowOk(Text(kStringImageNotFound));
  } else {
    EnableWindow(Item(IDC_LOAD_IMAGE), TRUE);
  }
  // 21.
  UpdateData(false);
  return true;
}

void CBurnwellMain::SetCaptions() {
  for (const Caption& c : kCaptions) SetText(c.control, Text(c.text));
}

bool CBurnwellMain::FindActiveDisplayPciLocation(const sys::DisplayDevice& device,
                                                 std::uint8_t* bus, std::uint8_t* dev,
                                                 std::uint8_t* function) {
  const std::optional<std::string> videoId = VideoIdOfDeviceKey(device.key);
  if (!videoId || !IsDisplayDeviceName(device.name)) return false;
  const std::optional<std::string> key = EnumPciKeyOfDeviceId(device.id);
  if (!key) return false;
  platform::Registry& registry = *platform::Current().registry;
  const auto root = platform::RegistryRoot::LocalMachine;
  for (std::uint32_t i = 0;; ++i) {
    const std::optional<std::string> sub = registry.SubkeyName(root, *key, i);
    if (!sub) return false;
    if (sub->size() > 255) continue;
    const std::string entry = *key + "\\" + *sub;
    const auto id = registry.QueryValue(root, entry + "\\Device Parameters", "VideoID", 255 * 2);
    if (!id || platform::RegistryString(*id) != *videoId) continue;
    const auto where = registry.QueryValue(root, entry, "LocationInformation", 255 * 2);
    if (!where) continue;
    const std::optional<PciLocation> location =
        ParseLocationInformation(platform::RegistryString(*where));
    if (!location) continue;
    *bus = location->bus;
    *dev = location->device;
    *function = location->function;
    return true;
  }
}

bool CBurnwellMain::BuildRows() {
  GuiState& g = Gui();
  CFlashCmd& cmd = *g.flashCmd;
  HWND group = Item(IDC_ADAPTER_GROUP);
  const RECT markerColumn = RectIn(Item(IDC_MARKER_COLUMN), group);
  const RECT revisionHead = RectIn(Item(IDC_ASIC_REVISION), group);
  const RECT deviceHead = RectIn(Item(IDC_DEVICEID_TXT), group);
  const RECT flashHead = RectIn(Item(IDC_FLASH_TYPE_TXT), group);
  auto makeStatic = [&](const char* text, DWORD style, int id, int x, int y, int w, int h) {
    HWND s =
        CreateWindowExA(0, "Static", text, WS_CHILD | style, x, y, w, h, group,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleA(nullptr), nullptr);
    if (s != nullptr && font_ != nullptr) SendMessageA(s, WM_SETFONT, WPARAM(font_), TRUE);
    return s;
  };
  g.selected = 0;
  for (std::uint8_t n = 0; n < cmd.adapterCount; ++n) {
    const int offset = kRowPitch * n;
    flashcmd::SelectAdapter(cmd, n);
    const flashcmd::AdapterRecord& a = cmd.adapters[n];
    markers_[n] = makeStatic("", SS_BITMAP, kFirstMarkerId + n, markerColumn.left,
                             markerColumn.top + 23 + offset, 30, 15);
    if (markers_[n] != nullptr && marker_ != nullptr)
      SendMessageA(markers_[n], STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(marker_));

    // The display name: the desktop's display device at this location, the product table,
    // the family name.
    std::string deviceName;
    for (std::uint32_t i = 0;; ++i) {
      const std::optional<sys::DisplayDevice> d = sys::EnumDisplayDevice(i);
      if (!d) break;
      std::uint8_t bus = 0, dev = 0, fn = 0;
      if (FindActiveDisplayPciLocation(*d, &bus, &dev, &fn) && bus == a.bus && dev == a.device &&
          fn == a.function)
        deviceName = d->description;
    }
    const std::string name = AdapterDisplayName(deviceName, a.asicName, a.deviceId);
    if (n < kAdapterButtons) {
      SetText(IDC_CARD0 + n, name);
      ShowWindow(Item(IDC_CARD0 + n), SW_SHOWNORMAL);
    }
    if (g.display.found && a.bus == g.display.primaryBus &&
        std::uint8_t(a.device << 3 | a.function) == g.display.primaryDevFn)
      g.selected = n;

    char revision[16];
    std::strcpy(revision, kAsicRevisionPreset);
    const std::uint32_t strap =
        cmd.flash->asicClass == kCaptureChipClass ? 0 : cmd.flash->ReadRegister(0xE0);
    GetAsicRevisionName(a.bus, std::uint8_t(a.device << 3 | a.function), strap, revision);
    revisions_[n] = makeStatic(revision, WS_VISIBLE, -1, revisionHead.left + 19,
                               revisionHead.top + 23 + offset, 60, 15);
    deviceIds_[n] = makeStatic(DeviceIdText(a.deviceId).c_str(), WS_VISIBLE, -1,
                               deviceHead.left + 3, deviceHead.top + 22 + offset, 60, 15);
    if (IsNoRomFlashName(a.flashName)) {
      Box("Unsupported ROM type", "romforgeWin", MB_OK);
      CleanExit(1);
    }
    flashTypes_[n] = makeStatic(a.flashName, WS_VISIBLE, -1, flashHead.left,
                                flashHead.top + 22 + offset, 70, 15);

    // The ROM's image and checksum.
    g.romImage[n].assign(kRomImageBytes, 0);
    std::uint64_t length = 0;
    if (cmd.flash->asicClass == kCaptureChipClass) {
      length = 256;
    } else {
      const std::uint64_t size = flash::CFlash::BIOSSize(*cmd.flash, 0, nullptr, 0);
      // A chip whose header was read but holds no image (a blank card) keeps its row with a
      // size of 0; only a ROM that cannot be read ends the program.
      if (size == 0 && cmd.flash->lastOk != 1) {
        ShowOk(Text(kStrReadError));
        CleanExit(1);
      }
      length = RomBytesReadAtStart(cmd.flash->asicClass, size);
    }
    std::uint64_t got = 0;
    if (length > 0) got = flash::CFlash::Read(*cmd.flash, 0, length, g.romImage[n].data());
    flash::CFlash::CloseAccess(*cmd.flash);
    g.romImageSize[n] = std::uint32_t(got);
    if (got > 0) ReadRomChecksum(n, g.romImageSize[n], &g.romCrc[n]);
    if (IsBridgeAsicName(a.asicName)) g.bridgeAdapter = true;
  }
  return true;
}

void CBurnwellMain::ShowSelectedFacts() {
  GuiState& g = Gui();
  const flashcmd::AdapterRecord& a = g.flashCmd->adapters[g.selected];
  SetText(IDC_VBIOS_CURR_PN, a.productName);
  SetText(IDC_VBIOS_CURR_PART_NUMBER, a.partNumber);
  SetText(IDC_CURR_SIZE, HexUpper(g.romImageSize[g.selected]));
  SetText(IDC_CURR_CRC, HexUpper(g.romCrc[g.selected]));
}

void CBurnwellMain::ShowSystemFacts() {
  const FlasherConfig& config = Config();
  const CpuidRegs extended = sys::Cpuid(kCpuidExtendedMax);
  std::array<CpuidRegs, 3> brand{};
  if (HasCpuBrandString(extended.eax))
    for (std::uint32_t i = 0; i < 3; ++i) brand[i] = sys::Cpuid(kCpuidBrandFirst + i);
  SetText(IDC_CPU_NAME_STRING, CpuNameText(extended.eax, brand));
  SetText(IDC_CPU_VENDORID_STRING, CpuVendorText(sys::Cpuid(0)));
  const sys::MemoryFacts memory = sys::MemoryStatus();
  SetText(IDC_SYS_MEMORY_FREE_STRING, MemoryKbText(memory.availablePhysical));
  SetText(IDC_SYS_MEMORY_STRING, MemoryKbText(memory.totalPhysical));

  const std::array<std::uint8_t, 16> query = EscapeQueryRecord(kQueryClockInfo);
  std::array<std::uint8_t, kClockInfoBytes> output = ClockInfoOutputBuffer();
  const int r = sys::DriverEscape(query.data(), query.size(), output.data(), output.size());
  VideoFacts facts = ParseClockInfo(r, output.data(), output.size());
  if (WantsFreeVideoMemory(facts))
    facts.freeVideoMemoryMb = MegabytesRoundedUp(sys::DirectDrawFreeVideoMemory());
  const VideoTexts texts = VideoFactTexts(facts, config.oemMode, config.showVideoMemorySize);
  SetText(IDC_VMEM_TOTAL_STRING, texts.videoMemory);
  SetText(IDC_VMEM_MCLK_STRING, texts.memoryClock);
  SetText(IDC_VMEM_SCLK_STRING, texts.engineClock);
}

bool CBurnwellMain::ReadImageFile(const std::string& path, bool* tooLarge) {
  *tooLarge = false;
  // A device or a pipe is no image: it may never end, or never give a byte.
  std::FILE* f = platform::OpenRegularFile(path, "rb");
  if (f == nullptr) return false;
  // One byte more than an image may hold tells a file that is too large; the loaded image
  // changes only when the new one is accepted.
  std::vector<std::uint8_t> bytes(kMaxImageFileBytes + 1);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (!ImageFileFits(got)) {
    *tooLarge = true;
    return false;
  }
  GuiState& g = Gui();
  // Nothing of an earlier, longer file stays behind the new one.
  std::fill(g.fileImage.begin(), g.fileImage.end(), 0);
  std::copy_n(bytes.begin(), got, g.fileImage.begin());
  g.fileSize = std::uint32_t(got);
  g.imageLoaded = true;
  return true;
}

void CBurnwellMain::ShowImageFacts() {
  GuiState& g = Gui();
  CFlashCmd& cmd = *g.flashCmd;
  std::memset(g.newImageText, 0, sizeof g.newImageText);
  ::ExtractProductName(cmd, g.fileImage.data(), g.fileSize, g.newImageText, sizeof g.newImageText);
  SetText(IDC_VBIOS_NEW_PN, g.newImageText);
  ExtractPartNumber(g.fileImage.data(), g.fileSize, cmd.imagePartNumber);
  SetText(IDC_VBIOS_NEW_PART_NUMBER, cmd.imagePartNumber);
  const LoadedImageFacts facts = ImageFacts(g.fileImage.data(), g.fileSize);
  if (facts.imageLength == 0) {
    Box("Invalid VBIOS image", "romforgeWin", MB_OK);
    return;
  }
  SetText(IDC_NEW_CRC, HexUpper(facts.sum));
  SetText(IDC_NEW_SIZE, HexUpper(g.fileSize));
}

void CBurnwellMain::LoadConfiguredImage() {
  GuiState& g = Gui();
  FlasherConfig& config = Config();
  const std::string path =
      GetProgramDirectory(platform::Current().desktop->ModulePath()) + config.biosName;
  bool tooLarge = false;
  if (!ReadImageFile(path, &tooLarge)) {
    const bool oem = config.oemMode == 1 || config.oemMode == 2;
    if (tooLarge) {
      // A file that is there but cannot be an image is refused as Load Image refuses it; the
      // OEM modes end as their check ends an image it cannot take.
      Box("Invalid VBIOS image", "romforgeWin", MB_OK);
      if (oem) {
        ShowOk(Text(UINT(OemRefusalStringId(config.oemMode))));
        CleanExit(0);
      }
      // Automatic programming has nothing to program, as with no file at all.
      if (config.autoProgram == 1) CleanExit(1);
      return;
    }
    if (oem) {
      ShowOk(Text(UINT(OemRefusalStringId(config.oemMode))));
      CleanExit(1);
    }
    if (config.autoProgram == 1) config.oemMode = 1;
    ShowOk(Text(kStringImageNotFound));
    if (config.autoProgram == 1) CleanExit(1);
    return;
  }
  imagePath_ = path;
  EnableWindow(Item(IDC_FILENAME), TRUE);
  SetText(IDC_FILENAME, path);
  EnableWindow(Item(IDC_PROGRAM), TRUE);
  ShowImageFacts();
  (void)g;
}

void CBurnwellMain::OnSelectCard(int n) {
  GuiState& g = Gui();
  if (!g.flashCmd || g.busy) return;
  if (!RowSelectable(std::uint8_t(n), g.flashCmd->adapterCount)) return;
  CheckRadioButton(hwnd(), IDC_CARD0, IDC_CARD2, IDC_CARD0 + n);
  flashcmd::SelectAdapter(*g.flashCmd, std::uint8_t(n));
  flash::CFlash::CloseAccess(*g.flashCmd->flash);
  g.selected = std::uint8_t(n);
  ShowSelectedFacts();
}

void CBurnwellMain::OnLoadImage() {
  GuiState& g = Gui();
  if (!Ready()) return;
  g.busy = true;
  EnableWindow(Item(IDC_FILENAME), TRUE);
  const std::string initial = sys::CurrentDirectory() + "\\test.rom";
  const std::optional<std::string> chosen = sys::OpenFileName(
      Owner(), initial, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  if (chosen) {
    SetText(IDC_FILENAME, *chosen);
    const std::string path = GetText(IDC_FILENAME);
    bool tooLarge = false;
    if (ReadImageFile(path, &tooLarge)) {
      imagePath_ = path;
      EnableWindow(Item(IDC_PROGRAM), TRUE);
      ShowImageFacts();
    } else {
      // The page stays as it was: the previous path and image.
      if (tooLarge) {
        Box("Invalid VBIOS image", "romforgeWin", MB_OK);
      } else {
        ShowOk(Text(kStringImageNotFound));
      }
      SetText(IDC_FILENAME, imagePath_);
    }
  }
  g.busy = false;
}

LRESULT CBurnwellMain::OnPowerBroadcast(WPARAM event) {
  return event == PBT_APMQUERYSUSPEND ? BROADCAST_QUERY_DENY : TRUE;
}

bool CBurnwellMain::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_CARD0:
    case IDC_CARD1:
    case IDC_CARD2:
      OnSelectCard(id - IDC_CARD0);
      return true;
    case IDC_LOAD_IMAGE:
      OnLoadImage();
      return true;
    case IDC_PROGRAM:
      OnProgram();
      return true;
    case IDC_SAVE:
      OnSaveRom();
      return true;
    case IDC_ADAPTER_GROUP:
      return true;
    default:
      return false;
  }
}

INT_PTR CBurnwellMain::OnMessage(UINT msg, WPARAM wp, LPARAM, bool* handled) {
  switch (msg) {
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wp);
      *handled = false;
      return 0;
    case WM_TIMER:
      OnAutoProgramTimer(wp);
      *handled = true;
      return 0;
    case WM_POWERBROADCAST:
      *handled = true;
      return OnPowerBroadcast(wp);
    case WM_DESTROY:
      // The sheet closes normally: the flashing values go back as on every other exit.
      if (initialised_) RestoreAndCleanup();
      *handled = false;
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

}  // namespace gui
