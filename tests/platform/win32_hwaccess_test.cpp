#include <gtest/gtest.h>

#include "hwaccess/hwaccess.h"
#include "platform/services.h"
#include "platform/win32.h"

namespace {

// Wine has no diagnostic driver: opening hardware access fails cleanly, and nothing that
// depends on it crashes afterwards.
TEST(Win32HardwareAccess, OpenFailsWithoutTheDriver) {
  platform::ScopedServices installed(platform::win32::SystemServices());
  EXPECT_EQ(OpenHardwareAccess(), 0);
  CloseHardwareAccess();
  EXPECT_EQ(OpenHardwareAccess(), 0);
  CloseHardwareAccess();
}

}  // namespace
