// The processor-pinning worker: which processors it asks for, and that it ends with its object.
#include "gui/single_cpu_thread.h"

#include <gtest/gtest.h>

#include "platform/services.h"
#include "support/fake_desktop.h"

namespace {

using guitest::FakeDesktop;

TEST(SingleCpuThread, PinsToTheAllowedProcessors) {
  struct Case {
    const char* name;
    uint64_t mask;
    bool worker;
    uint64_t mine, workers;
  } cases[] = {
      {"one processor: nothing changes", 0b1, false, 0, 0},
      {"two processors", 0b11, true, 0b1, 0b10},
      {"first processor not allowed", 0b1010, true, 0b10, 0b1000},
      {"only a high one allowed", 0b100, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDesktop desktop;
    desktop.processMask = c.mask;
    platform::ScopedServices services(platform::Services{.desktop = &desktop});
    {
      gui::CSingleCPUThread pin;
      EXPECT_EQ(pin.hasWorker(), c.worker);
    }
    // The object is gone: its worker has ended, so the record is complete.
    if (!c.worker) {
      EXPECT_TRUE(desktop.affinity.empty());
      continue;
    }
    ASSERT_EQ(desktop.affinity.size(), 2u);
    for (const auto& [fromTest, mask] : desktop.affinity)
      EXPECT_EQ(mask, fromTest ? c.mine : c.workers);
    EXPECT_EQ(desktop.raised.load(), 1);
  }
}

TEST(SingleCpuThread, NthAllowedProcessor) {
  EXPECT_EQ(gui::NthAllowedProcessor(0b1011, 0), 0);
  EXPECT_EQ(gui::NthAllowedProcessor(0b1011, 2), 3);
  EXPECT_EQ(gui::NthAllowedProcessor(0b1011, 3), -1);
  EXPECT_EQ(gui::NthAllowedProcessor(uint64_t(1) << 63, 0), 63);
}

}  // namespace
