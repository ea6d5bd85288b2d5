// The Windows desktop services under the system (wine here): what it answers for power,
// memory, processor, display and file dialogs, and what our side refuses before calling it.
#include <cpuid.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/services.h"
#include "platform/win32.h"

namespace {

using namespace platform;

class Win32Desktop : public ::testing::Test {
 protected:
  ScopedServices installed_{win32::SystemServices()};
  const Services& s_ = Current();
};

TEST_F(Win32Desktop, PowerStatusAndExecutionState) {
  PowerStatusRecord r;
  r.acLine = 77;
  ASSERT_TRUE(s_.powerStatus->GetSystemPowerStatus(&r));
  EXPECT_TRUE(r.acLine == kAcOffline || r.acLine == kAcOnline || r.acLine == kPowerUnknown)
      << int(r.acLine);
  EXPECT_TRUE(r.batteryPercent <= 100 || r.batteryPercent == kPowerUnknown);

  // On a thread of its own, so that no other test's state is seen.
  std::thread([&] {
    const uint32_t first =
        s_.powerStatus->SetThreadExecutionState(kEsContinuous | kEsSystemRequired);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(s_.powerStatus->SetThreadExecutionState(kEsContinuous),
              kEsContinuous | kEsSystemRequired);
  }).join();
}

TEST_F(Win32Desktop, MemoryStatusAndItsLengthRule) {
  MemoryStatusRecord r;
  ASSERT_TRUE(s_.system->GlobalMemoryStatus(&r));
  EXPECT_GT(r.totalPhysical, 0u);
  EXPECT_LE(r.availablePhysical, r.totalPhysical);
  EXPECT_LE(r.memoryLoad, 100u);
  MemoryStatusRecord bad;
  bad.length = 16;
  EXPECT_FALSE(s_.system->GlobalMemoryStatus(&bad));
  EXPECT_EQ(bad.totalPhysical, 0u);
}

TEST_F(Win32Desktop, CpuidVendorLeaf) {
  CpuidRegisters v = s_.system->Cpuid(0);
  EXPECT_GE(v.eax, 1u);
  char vendor[13] = {};
  std::memcpy(vendor, &v.ebx, 4);
  std::memcpy(vendor + 4, &v.edx, 4);
  std::memcpy(vendor + 8, &v.ecx, 4);
  EXPECT_EQ(std::strlen(vendor), 12u) << vendor;
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(0x80000000, a, b, c, d);
  EXPECT_EQ(s_.system->Cpuid(0x80000000).eax, a);
}

TEST_F(Win32Desktop, CurrentDirectoryAndRefusedDialogRequests) {
  char dir[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, dir);
  EXPECT_EQ(s_.fileDialogs->CurrentDirectory(), dir);
  // Refused before any window is made: nothing waits for a user.
  FileDialogRequest bad;
  bad.filter = "All Files (*.*)|*.*|";
  EXPECT_EQ(s_.fileDialogs->OpenFileName(bad).answer, FileDialogAnswer::kError);
  FileDialogRequest tooLong;
  tooLong.filter = "All Files (*.*)|*.*||";
  tooLong.initialName = std::string(40, 'a');
  tooLong.maxPath = 20;
  FileDialogResult r = s_.fileDialogs->SaveFileName(tooLong);
  EXPECT_EQ(r.answer, FileDialogAnswer::kError);
  EXPECT_EQ(r.error, kFnErrBufferTooSmall);
}

TEST_F(Win32Desktop, DisplayDevicesContextsAndTheEscape) {
  EXPECT_GT(s_.display->ScreenWidth(), 0);
  EXPECT_GT(s_.display->ScreenHeight(), 0);
  DisplayDeviceRecord d;
  ASSERT_TRUE(s_.display->EnumDisplayDevice(0, &d));
  EXPECT_EQ(d.name.rfind("\\\\.\\DISPLAY", 0), 0u) << d.name;
  EXPECT_FALSE(s_.display->EnumDisplayDevice(10000, &d));

  DeviceContext dc = s_.display->GetScreenDc();
  ASSERT_NE(dc, nullptr);
  // No display driver here serves the private escape: the output stays as it was.
  uint8_t in[16] = {16};
  in[4] = 0x03;
  in[5] = 0x01;
  in[6] = 0x40;
  uint8_t out[64] = {64};
  out[8] = 0xEE;
  EXPECT_LE(s_.display->ExtEscape(dc, kDriverEscape, in, sizeof in, out, sizeof out), 0);
  EXPECT_EQ(out[8], 0xEE);
  EXPECT_TRUE(s_.display->ReleaseScreenDc(dc));
}

TEST_F(Win32Desktop, DirectDrawFromTheSystemDirectory) {
  std::optional<uint64_t> free = s_.display->DirectDrawFreeVideoMemory();
  // The build runs this once more with the library disabled (ROMFORGE_NO_DDRAW set).
  if (std::getenv("ROMFORGE_NO_DDRAW")) {
    EXPECT_FALSE(free) << "no library: not available";
    return;
  }
  // Wine's own library answers; a value, when there is one, is a plausible size.
  if (free) {
    EXPECT_LT(*free, 1ull << 40);
  }
  // A second call loads and frees the library again.
  EXPECT_EQ(s_.display->DirectDrawFreeVideoMemory().has_value(), free.has_value());
}

// Windows need a display; the build runs these tests a second time on a virtual screen
// (ROMFORGE_REQUIRE_DISPLAY set), where a missing window is a failure.
#define NoDisplay()                                                     \
  do {                                                                  \
    if (std::getenv("ROMFORGE_REQUIRE_DISPLAY")) FAIL() << "no window"; \
    GTEST_SKIP() << "no display";                                       \
  } while (0)

// A top-level window to own the dialogs, and a helper that finds the window it owns.
class OwnerWindow {
 public:
  OwnerWindow() {
    hwnd = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~OwnerWindow() { DestroyWindow(hwnd); }
  // Waits for a dialog owned by this window (up to 10 s).
  HWND WaitForOwned() const {
    for (int i = 0; i < 500; ++i) {
      std::pair<HWND, HWND> search(hwnd, nullptr);
      EnumWindows(
          [](HWND w, LPARAM p) -> BOOL {
            auto* self = reinterpret_cast<std::pair<HWND, HWND>*>(p);
            if (GetWindow(w, GW_OWNER) != self->first || !IsWindowVisible(w)) return TRUE;
            self->second = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&search));
      if (search.second) return search.second;
      Sleep(20);
    }
    return nullptr;
  }
  HWND hwnd = nullptr;
};

TEST_F(Win32Desktop, OwnedMessageBoxDisablesItsOwner) {
  OwnerWindow owner;
  if (!owner.hwnd) NoDisplay();
  // Refused without a box: an owner that is no window (the system answers 0, wine -1).
  EXPECT_LE(
      s_.desktop->ShowOwnedMessageBox(reinterpret_cast<WindowHandle>(0x7FFF0001), "t", "c", kMbOk),
      0);
  bool ownerDisabled = false;
  std::thread answer([&] {
    HWND box = owner.WaitForOwned();
    if (!box) return;
    ownerDisabled = !IsWindowEnabled(owner.hwnd);
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(s_.desktop->ShowOwnedMessageBox(owner.hwnd, "text", "caption", kMbOkCancel), kIdCancel);
  answer.join();
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd)) << "enabled again once the box is closed";
}

TEST_F(Win32Desktop, OpenDialogReturnsTheChosenFileAndCancel) {
  OwnerWindow owner;
  if (!owner.hwnd) NoDisplay();
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + "romforge-dialog-test.rom";
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  const std::string before = s_.fileDialogs->CurrentDirectory();

  FileDialogRequest request;
  request.owner = owner.hwnd;
  request.flags = kOfnHideReadOnly | kOfnNoChangeDir | kOfnPathMustExist | kOfnFileMustExist;
  request.initialName = before + "\\test.rom";
  request.filter = "All Files (*.*)|*.*||";
  bool ownerDisabled = false;
  std::thread user([&] {
    HWND dialog = owner.WaitForOwned();
    if (!dialog) return;
    ownerDisabled = !IsWindowEnabled(owner.hwnd);
    // The explorer-style dialog's name field is a combo box (cmb13) or an edit (edt1).
    HWND name = GetDlgItem(dialog, 0x47C);
    if (!name) name = GetDlgItem(dialog, 0x480);
    SetWindowTextA(name, path.c_str());
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  });
  FileDialogResult r = s_.fileDialogs->OpenFileName(request);
  user.join();
  EXPECT_TRUE(ownerDisabled);
  EXPECT_EQ(r.answer, FileDialogAnswer::kOk) << r.error;
  EXPECT_EQ(r.path, path);
  EXPECT_EQ(s_.fileDialogs->CurrentDirectory(), before) << "no change of directory";

  std::thread cancel([&] {
    if (HWND dialog = owner.WaitForOwned()) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(s_.fileDialogs->SaveFileName(request).answer, FileDialogAnswer::kCancel);
  cancel.join();
  DeleteFileA(path.c_str());
}

}  // namespace
