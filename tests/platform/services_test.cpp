#include "platform/services.h"

#include <gtest/gtest.h>

namespace {

TEST(Services, StandInsReportNothingThere) {
  const platform::Services& s = platform::Current();
  EXPECT_FALSE(s.driver->Open());
  EXPECT_EQ(s.apertures->View(0x1000, 16), nullptr);
  EXPECT_EQ(s.firmware->Get(platform::FourCC("ACPI"), platform::TableId("MCFG"), nullptr, 0), 0u);
  EXPECT_FALSE(s.registry->KeyExists(platform::RegistryRoot::LocalMachine, "HARDWARE"));
}

TEST(Services, RegistryStringStopsAtNul) {
  platform::RegistryValue v{platform::kRegSz, {'A', 0, 'C', 0, 0, 0, 'X', 0}};
  EXPECT_EQ(platform::RegistryString(v), "AC");
}

}  // namespace
