// The machine-wide lock that comes with the hardware access: taken when the driver opens, given
// back when the access closes, and a reason of its own when another program holds it.
#include <gtest/gtest.h>

#include "hwaccess/hwaccess.h"
#include "sim/machine.h"

namespace {

class FakeLock final : public platform::HardwareAccessLock {
 public:
  bool TryAcquire() override {
    ++tries;
    if (takenElsewhere) return false;
    held = true;
    return true;
  }
  void Release() override { held = false; }
  bool takenElsewhere = false;
  bool held = false;
  int tries = 0;
};

TEST(AccessLock, HeldExactlyWhileTheAccessIsOpen) {
  struct Case {
    const char* name;
    const char* machine;
    bool takenElsewhere;
    int opened;
    bool heldElsewhere;
    int tries;
  };
  const Case cases[] = {
      {"free lock", R"({"devices": []})", false, 1, false, 1},
      {"another program holds it", R"({"devices": []})", true, 0, true, 1},
      // Without the driver nothing is touched: the driver's own message, the lock left alone.
      {"no driver", R"({"driver": false})", true, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto machine = sim::Machine::FromJson(c.machine);
    FakeLock lock;
    lock.takenElsewhere = c.takenElsewhere;
    platform::Services services = machine->Services();
    services.accessLock = &lock;
    platform::ScopedServices installed(services);
    uint8_t record[8] = {0xB4, 0x03, 1, 0};

    EXPECT_EQ(OpenHardwareAccess(), c.opened);
    EXPECT_EQ(HardwareAccessHeldElsewhere(), c.heldElsewhere);
    EXPECT_EQ(lock.held, c.opened == 1);
    // A refused opening leaves the driver closed: nothing of this program reaches the hardware.
    EXPECT_EQ(services.driver->Control(sim::request::kPortRead, record, sizeof record),
              c.opened == 1);
    if (c.opened == 1) {
      // The start-up's second opening keeps the lock it holds.
      EXPECT_EQ(OpenHardwareAccess(), 1);
      EXPECT_TRUE(lock.held);
    }
    CloseHardwareAccess();
    EXPECT_FALSE(lock.held);
    EXPECT_EQ(lock.tries, c.tries);
  }
}

}  // namespace
