/*
 * Measures simulated time against the work that should move it. The first test polls the clock
 * through the platform interface and compares it with the real steady clock, while the second
 * reads the simulator's own nanosecond count around a sleep, bus accesses and an explicit advance.
 * Each test builds its own machine, so neither sees time the other used.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "sim/machine.h"
#include "sim/virtual_clock.h"
#include "support/driver_records.h"

namespace {

TEST(VirtualClock, AnEighteenSecondBusyWaitTakesNoRealTime) {
  auto m = sim::Machine::FromJson(R"({"clock": {"counter_read_ns": 2000}})");
  platform::Clock& clock = *m->Services().clock;
  const auto realStart = std::chrono::steady_clock::now();
  const uint64_t f = clock.PerformanceFrequency();
  const uint64_t start = clock.PerformanceCounter();
  uint64_t polls = 0;
  while ((clock.PerformanceCounter() - start) * 1000 / f <= 18000) ++polls;
  const auto realMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - realStart)
                          .count();
  EXPECT_LT(realMs, 2000);
  // The loop ends once 18001 ms have passed, 2 us per poll.
  EXPECT_NEAR(double(polls), 18.001e9 / 2000, 2.0) << "every poll costs the configured time";
  EXPECT_GE(clock.MillisecondsSinceStart(), 18000u);
}

TEST(VirtualClock, SleepsAndBusAccessesAdvanceIt) {
  simtest::OpenMachine m(R"({"clock": {"access_ns": 500, "frequency": 1000000,
                                        "start_ms": 100}})");
  sim::VirtualClock& clock = m.machine->Clock();
  const uint64_t t0 = clock.NowNs();
  EXPECT_GE(t0, 100000000u);
  m.services.clock->SleepMs(18000);
  EXPECT_EQ(clock.NowNs() - t0, 18000000000ull);
  const uint64_t t1 = clock.NowNs();
  simtest::ConfigRead(m.driver(), 0, 0, 0, 0, 4);
  auto map = simtest::Map(m.driver(), 0xE0000, 0x100);
  auto view = m.services.apertures->View(map->view, 0x100);
  view->Read32(0);
  // The total is exact at 1500 ns, so another bus access between the two readings would break it.
  EXPECT_EQ(clock.NowNs() - t1, 3 * 500u);
  // The counter runs at the configured frequency and never stands still.
  const uint64_t c0 = clock.PerformanceCounter();
  clock.Advance(1000000000);
  // One second at 1 MHz is 1,000,000 ticks. The extra one comes from reading the counter, which
  // moves on even when no other time has passed.
  EXPECT_EQ(clock.PerformanceCounter() - c0, 1000001u);
  EXPECT_EQ(m.services.clock->PerformanceFrequency(), 1000000u);
}

}  // namespace
