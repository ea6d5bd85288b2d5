// The simulated PC's restart service answers as Windows does, also to call orders the flasher
// never makes.
#include "platform/restart.h"

#include <gtest/gtest.h>

#include "sim/json_util.h"
#include "sim/machine.h"

namespace {

std::unique_ptr<sim::Machine> WithRestart(const std::string& restart) {
  return sim::Machine::FromJson(R"({"desktop": {"restart": )" + restart + "}}");
}

TEST(SimRestart, RefusesARestartWithoutTheEnabledPrivilegeAndASecondOne) {
  auto m = WithRestart("{}");
  platform::SystemRestart& r = *m->Services().restart;
  EXPECT_EQ(r.RequestRestart(), platform::kErrorPrivilegeNotHeld);  // never enabled
  uint32_t error = 0;
  auto token = r.OpenProcessToken(&error);
  ASSERT_TRUE(token);
  auto luid = r.LookupPrivilegeValue("seshutdownprivilege", &error);  // names ignore case
  ASSERT_TRUE(luid);
  EXPECT_EQ(r.AdjustTokenPrivilege(*token, *luid, true), 0u);
  EXPECT_EQ(r.AdjustTokenPrivilege(*token, *luid, false), 0u);
  EXPECT_EQ(r.RequestRestart(), platform::kErrorPrivilegeNotHeld);  // disabled again
  EXPECT_EQ(r.AdjustTokenPrivilege(*token, *luid, true), 0u);
  r.CloseToken(*token);
  EXPECT_EQ(r.AdjustTokenPrivilege(*token, *luid, true), platform::kErrorInvalidHandle);
  EXPECT_EQ(r.RequestRestart(), 0u);  // the privilege stays enabled after the handle is closed
  EXPECT_EQ(r.RequestRestart(), platform::kErrorShutdownInProgress);
  EXPECT_FALSE(r.LookupPrivilegeValue("SeNoSuchPrivilege", &error));
  EXPECT_EQ(error, platform::kErrorNoSuchPrivilege);
  EXPECT_EQ(m->DesktopCalls().back(), "restart-lookup SeNoSuchPrivilege failed 1313");
}

TEST(SimRestart, ScriptedFailuresAndATokenWithoutThePrivilege) {
  uint32_t error = 0;
  auto noToken = WithRestart(R"({"token_error": 5})");
  EXPECT_FALSE(noToken->Services().restart->OpenProcessToken(&error));
  EXPECT_EQ(error, 5u);

  auto user = WithRestart(R"({"holds_shutdown_privilege": false})");
  platform::SystemRestart& r = *user->Services().restart;
  auto token = r.OpenProcessToken(&error);
  auto luid = r.LookupPrivilegeValue("SeShutdownPrivilege", &error);
  EXPECT_EQ(r.AdjustTokenPrivilege(*token, *luid, true), platform::kErrorNotAllAssigned);
  EXPECT_EQ(r.RequestRestart(), platform::kErrorPrivilegeNotHeld);

  auto busy = WithRestart(R"({"restart_error": 1190, "adjust_error": 87})");
  platform::SystemRestart& b = *busy->Services().restart;
  token = b.OpenProcessToken(&error);
  EXPECT_EQ(b.AdjustTokenPrivilege(*token, 19, true), 87u);
  EXPECT_EQ(b.RequestRestart(), 1190u);

  EXPECT_THROW(WithRestart(R"({"reboot": true})"), sim::MachineError);
  EXPECT_THROW(sim::Machine::FromJson(R"({"desktop": {"restrat": {}}})"), sim::MachineError);
}

}  // namespace
