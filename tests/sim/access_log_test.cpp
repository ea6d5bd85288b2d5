#include "sim/access_log.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(AccessLog, FilterKeepsOnlyChosenAccessesAndTheyOutliveAFlood) {
  AccessLog log(4);
  log.SetFilter([](const Access& a) { return a.kind == AccessKind::kConfigRead; });
  log.Record(AccessKind::kConfigRead, 0x18, 4, 0xC0000000);
  for (int i = 0; i < 100; ++i) log.Record(AccessKind::kViewRead, 0x1000 + i, 4, 0);
  log.Record(Access{AccessKind::kDevice, 0, 0, 0, true, "event"});
  log.Record(AccessKind::kConfigRead, 0x68, 2, 0);
  ASSERT_EQ(log.Size(), 2u);
  EXPECT_EQ(log.Entries()[0].address, 0x18u);
  EXPECT_EQ(log.Entries()[1].address, 0x68u);
  EXPECT_EQ(log.Dropped(), 0u);
}

TEST(AccessLog, CountsEntriesDroppedForCapacityUntilCleared) {
  AccessLog log(3);
  for (int i = 0; i < 5; ++i) log.Record(AccessKind::kPortRead, i, 1, 0);
  ASSERT_EQ(log.Size(), 3u);
  EXPECT_EQ(log.Entries().front().address, 2u);
  EXPECT_EQ(log.Dropped(), 2u);
  log.Clear();
  log.Record(AccessKind::kPortRead, 9, 1, 0);
  EXPECT_EQ(log.Dropped(), 0u);
  EXPECT_EQ(log.Size(), 1u);
}

}  // namespace
}  // namespace sim
