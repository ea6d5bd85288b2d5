#include "platform/services.h"

#include <gtest/gtest.h>

namespace {

TEST(Services, StandInsReportNothingThere) {
  const platform::Services& s = platform::Current();
  EXPECT_FALSE(s.driver->Open());
  EXPECT_EQ(s.apertures->View(0x1000, 16), nullptr);
  EXPECT_EQ(s.firmware->Get(platform::FourCC("ACPI"), platform::TableId("MCFG"), nullptr, 0), 0u);
  EXPECT_FALSE(s.registry->KeyExists(platform::RegistryRoot::LocalMachine, "HARDWARE"));
  platform::PowerStatusRecord power;
  EXPECT_FALSE(s.powerStatus->GetSystemPowerStatus(&power));
  EXPECT_EQ(s.display->GetScreenDc(), nullptr);
  EXPECT_FALSE(s.display->DirectDrawFreeVideoMemory());
  EXPECT_EQ(s.fileDialogs->OpenFileName({}).answer, platform::FileDialogAnswer::kError);
  platform::MemoryStatusRecord memory;
  EXPECT_FALSE(s.system->GlobalMemoryStatus(&memory));
}

TEST(Services, FileFilterPairs) {
  using Pairs = platform::FileFilterPairs;
  struct Case {
    const char* filter;
    bool ok;
    Pairs pairs;
  } cases[] = {
      {"All Files (*.*)|*.*||", true, {{"All Files (*.*)", "*.*"}}},
      {"ROM (*.rom)|*.rom|All|*.*||", true, {{"ROM (*.rom)", "*.rom"}, {"All", "*.*"}}},
      {"", true, {}},
      {"All Files (*.*)|*.*|", false, {}},  // no closing bar: read past the end
      {"All Files (*.*)|*.*", false, {}},
      {"All Files||", false, {}},  // a description without pattern
      {"All||*.*||", false, {}},   // an empty part
      {"||", false, {}},
  };
  for (const Case& c : cases) {
    Pairs pairs{{"stale", "entry"}};
    EXPECT_EQ(platform::ParseFileFilter(c.filter, &pairs), c.ok) << c.filter;
    EXPECT_EQ(pairs, c.pairs) << c.filter;
  }
}

TEST(Services, RegistryStringStopsAtNul) {
  platform::RegistryValue v{platform::kRegSz, {'A', 0, 'C', 0, 0, 0, 'X', 0}};
  EXPECT_EQ(platform::RegistryString(v), "AC");
}

}  // namespace
