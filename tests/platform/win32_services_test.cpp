#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/services.h"
#include "platform/win32.h"

namespace {

using platform::FourCC;

class Win32Services : public ::testing::Test {
 protected:
  platform::ScopedServices installed_{platform::win32::SystemServices()};
  const platform::Services& s_ = platform::Current();
};

TEST_F(Win32Services, InstallReplacesTheStandIns) {
  platform::Services before = platform::win32::InstallServices();
  EXPECT_EQ(platform::Current().driver, platform::win32::SystemServices().driver);
  EXPECT_EQ(platform::Current().registry, platform::win32::SystemServices().registry);
  platform::Install(before);
}

TEST_F(Win32Services, NoDriverInstalledMeansOpenFailsQuietly) {
  EXPECT_FALSE(s_.driver->Open());
  uint8_t record[8] = {0x80, 0x0C, 4, 0};
  EXPECT_FALSE(s_.driver->Control(0xFFF02814, record, sizeof(record)));
  s_.driver->Close();
  s_.driver->Close();
  EXPECT_FALSE(s_.driver->Open());
}

TEST_F(Win32Services, ClockAdvancesWithSleep) {
  uint64_t frequency = s_.clock->PerformanceFrequency();
  ASSERT_GT(frequency, 0u);
  uint64_t c0 = s_.clock->PerformanceCounter();
  uint32_t ms0 = s_.clock->MillisecondsSinceStart();
  s_.clock->SleepMs(20);
  uint64_t c1 = s_.clock->PerformanceCounter();
  uint32_t ms1 = s_.clock->MillisecondsSinceStart();
  EXPECT_GE(ms1 - ms0, 15u);
  EXPECT_GE((c1 - c0) * 1000 / frequency, 15u);
  // Since the process started, not since the machine did.
  EXPECT_LT(ms1, 10u * 60 * 1000);
}

TEST_F(Win32Services, SystemFactsMatchTheInstallation) {
  EXPECT_EQ(s_.system->NativeArchitecture(), platform::kArchAmd64);
  // The registry's version string says 6.3 on every release from 8.1 on and the real number
  // before, so it agrees with the real version on the question asked.
  auto value = s_.registry->QueryValue(platform::RegistryRoot::LocalMachine,
                                       "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                       "CurrentVersion", 64);
  ASSERT_TRUE(value.has_value());
  std::string version = platform::RegistryString(*value);
  int major = 0, minor = 0;
  ASSERT_EQ(std::sscanf(version.c_str(), "%d.%d", &major, &minor), 2) << version;
  EXPECT_EQ(s_.system->IsWindows62OrLater(), major > 6 || (major == 6 && minor >= 2)) << version;
}

TEST_F(Win32Services, FirmwareTableQueriesFollowTheTwoCallConvention) {
  for (uint32_t provider : {FourCC("ACPI"), FourCC("RSMB"), FourCC("FIRM")}) {
    SCOPED_TRACE(provider);
    uint32_t needed = s_.firmware->Enumerate(provider, nullptr, 0);
    if (needed > 0) {
      std::vector<uint8_t> ids(needed);
      EXPECT_EQ(s_.firmware->Enumerate(provider, ids.data(), needed), needed);
    }
  }
  uint32_t mcfg = s_.firmware->Get(FourCC("ACPI"), FourCC("GFCM"), nullptr, 0);
  if (mcfg > 0) {
    std::vector<uint8_t> table(mcfg);
    EXPECT_EQ(s_.firmware->Get(FourCC("ACPI"), FourCC("GFCM"), table.data(), mcfg), mcfg);
  }
}

}  // namespace
