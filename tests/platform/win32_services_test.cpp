#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "hwaccess/hwaccess.h"
#include "platform/services.h"
#include "platform/win32.h"

namespace {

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

// SMBIOS data ('RSMB') is there on every system, wine included: the two-call convention on a
// table that exists. The raw data start with an 8-byte header whose last dword is the length
// of the structures after it.
TEST_F(Win32Services, FirmwareTableQueriesFollowTheTwoCallConvention) {
  const uint32_t rsmb = 0x52534D42;
  uint32_t needed = s_.firmware->Get(rsmb, 0, nullptr, 0);
  ASSERT_GT(needed, 8u);
  std::vector<uint8_t> small(needed - 1, 0xEE);
  EXPECT_EQ(s_.firmware->Get(rsmb, 0, small.data(), needed - 1), needed);
  std::vector<uint8_t> data(needed);
  ASSERT_EQ(s_.firmware->Get(rsmb, 0, data.data(), needed), needed);
  uint32_t length = data[4] | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24;
  EXPECT_EQ(length + 8, needed);
  EXPECT_GE(data[1], 2) << "SMBIOS major version";
}

// The firmware-table service as the system offers it, with every query noted.
class RecordingTables final : public platform::FirmwareTables {
 public:
  explicit RecordingTables(platform::FirmwareTables& system) : system_(system) {}
  uint32_t Enumerate(uint32_t provider, uint8_t* buffer, uint32_t size) override {
    return system_.Enumerate(provider, buffer, size);
  }
  uint32_t Get(uint32_t provider, uint32_t tableId, uint8_t* buffer, uint32_t size) override {
    queries.push_back({provider, tableId});
    return system_.Get(provider, tableId, buffer, size);
  }
  std::vector<std::pair<uint32_t, uint32_t>> queries;

 private:
  platform::FirmwareTables& system_;
};

// The MCFG lookup asks the system for the table by the ids the system defines ('ACPI' as a
// four-character constant, the table's signature in memory order) and takes what it answers:
// wine has no ACPI provider, a real PC hands out the table.
TEST(Win32FirmwareTables, McfgLookupAsksTheSystemForTheTable) {
  const uint32_t acpi = 0x41435049;
  const uint32_t mcfg = 0x4746434D;  // bytes in memory: M, C, F, G
  platform::FirmwareTables& system = *platform::win32::SystemServices().firmware;
  RecordingTables recording(system);
  platform::Services services = platform::win32::SystemServices();
  services.firmware = &recording;
  platform::ScopedServices installed(services);

  uint32_t base32 = 1;
  uint64_t base64 = 1;
  const int found = GetMcfgFromFirmwareTable(&base32, &base64);
  ASSERT_FALSE(recording.queries.empty());
  for (const auto& [provider, table] : recording.queries) {
    EXPECT_EQ(provider, acpi);
    EXPECT_EQ(table, mcfg);
  }
  const uint32_t size = system.Get(acpi, mcfg, nullptr, 0);
  EXPECT_EQ(found, size >= 52 ? 1 : 0) << "table size " << size;
  if (found) {
    std::vector<uint8_t> table(size);
    ASSERT_EQ(system.Get(acpi, mcfg, table.data(), size), size);
    EXPECT_EQ(std::string(table.begin(), table.begin() + 4), "MCFG");
    uint64_t expected = 0;
    for (int i = 7; i >= 0; --i) expected = expected << 8 | table[44 + i];
    EXPECT_EQ(base64, expected);
    EXPECT_EQ(base32, uint32_t(expected));
  }
}

}  // namespace
