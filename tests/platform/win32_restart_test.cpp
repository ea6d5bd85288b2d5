// The Windows restart service's token and privilege calls. The restart request itself is not
// made here: it would end the session the tests run in.
#include <gtest/gtest.h>

#include "platform/services.h"
#include "platform/win32.h"

namespace {

class Win32Restart : public ::testing::Test {
 protected:
  platform::ScopedServices installed_{platform::win32::SystemServices()};
  platform::SystemRestart& restart_ = *platform::Current().restart;
};

TEST_F(Win32Restart, EnablesAndDisablesTheShutdownPrivilegeOfTheProcessToken) {
  uint32_t error = 0;
  auto token = restart_.OpenProcessToken(&error);
  ASSERT_TRUE(token) << error;
  auto luid = restart_.LookupPrivilegeValue("SeShutdownPrivilege", &error);
  ASSERT_TRUE(luid) << error;
  EXPECT_EQ(*luid, 19u);  // the system's fixed identifier of this privilege
  // An administrator's token holds it (0); a user's may not (ERROR_NOT_ALL_ASSIGNED): both are
  // answers of a call that worked.
  const uint32_t enabled = restart_.AdjustTokenPrivilege(*token, *luid, true);
  EXPECT_TRUE(enabled == 0 || enabled == platform::kErrorNotAllAssigned) << enabled;
  EXPECT_EQ(restart_.AdjustTokenPrivilege(*token, *luid, false), enabled);
  restart_.CloseToken(*token);
}

TEST_F(Win32Restart, ReportsAnUnknownPrivilegeAndABadToken) {
  uint32_t error = 0;
  EXPECT_FALSE(restart_.LookupPrivilegeValue("SeNoSuchPrivilege", &error));
  EXPECT_EQ(error, platform::kErrorNoSuchPrivilege);
  EXPECT_NE(restart_.AdjustTokenPrivilege(0, 19, true), 0u);
}

}  // namespace
