// The hardware access lock of a machine from a file: one holder per machine file at a time.
#include "sim/machine_file_lock.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sim/machine.h"
#include "support/driver_records.h"

namespace {

TEST(MachineFileLock, OneHolderPerMachineFile) {
  const auto dir = simtest::TempDir("machine-lock");
  // Two holders are two open lock files, as in two programs.
  sim::MachineFileLock first(dir / "a.json"), second(dir / "a.json"), other(dir / "b.json");
  EXPECT_EQ(first.Path(), dir / "a.json.lock");
  ASSERT_TRUE(first.TryAcquire());
  EXPECT_TRUE(first.TryAcquire()) << "held already";
  EXPECT_FALSE(second.TryAcquire());
  EXPECT_TRUE(other.TryAcquire()) << "another machine never waits";
  first.Release();
  EXPECT_TRUE(second.TryAcquire());
  EXPECT_FALSE(first.TryAcquire());
}

TEST(MachineFileLock, OnlyAMachineFromAFileHasOne) {
  const auto dir = simtest::TempDir("machine-lock-services");
  std::ofstream(dir / "pc.json") << R"({"devices": []})";
  auto fromFile = sim::Machine::FromFile(dir / "pc.json");
  auto fromText = sim::Machine::FromJson(R"({"devices": []})", dir);
  ASSERT_NE(fromFile->Services().accessLock, nullptr);
  EXPECT_EQ(fromText->Services().accessLock, nullptr) << "the stand-in: always free";
  ASSERT_TRUE(fromFile->Services().accessLock->TryAcquire());
  sim::MachineFileLock again(dir / "pc.json");
  EXPECT_FALSE(again.TryAcquire());
  fromFile.reset();  // a machine that goes gives its lock back
  EXPECT_TRUE(again.TryAcquire());
}

}  // namespace
