// The Windows desktop services under the system (wine here): what it answers for power,
// memory, processor, display and file dialogs, and what our side refuses before calling it.
#include <cpuid.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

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
  // Wine's own library answers; a value, when there is one, is a plausible size.
  std::optional<uint64_t> free = s_.display->DirectDrawFreeVideoMemory();
  if (free) {
    EXPECT_LT(*free, 1ull << 40);
  }
  // A second call loads and frees the library again.
  EXPECT_EQ(s_.display->DirectDrawFreeVideoMemory().has_value(), free.has_value());
}

}  // namespace
