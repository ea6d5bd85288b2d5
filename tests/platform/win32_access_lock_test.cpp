// The Windows hardware access lock, a global named mutex, between two processes: this test
// program holds it and starts itself again to try it from a second process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/win32.h"

namespace {

constexpr char kChildVariable[] = "ROMFORGE_ACCESS_LOCK_CHILD";
constexpr DWORD kChildTook = 20, kChildRefused = 21;

// Exit code of this program run again, with only the child's test.
DWORD RunChild() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string line = "\"" + std::string(path) + "\" --gtest_filter=Win32AccessLock.ChildTriesIt";
  SetEnvironmentVariableA(kChildVariable, "1");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA(kChildVariable, nullptr);
  if (!started) return DWORD(-1);
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

TEST(Win32AccessLock, OneProcessAtATime) {
  platform::HardwareAccessLock& lock = *platform::win32::SystemServices().accessLock;
  ASSERT_TRUE(lock.TryAcquire());
  EXPECT_TRUE(lock.TryAcquire()) << "held already";
  EXPECT_EQ(RunChild(), kChildRefused) << "a second process while this one holds it";
  lock.Release();
  EXPECT_EQ(RunChild(), kChildTook) << "once given back";
  // A holder that ended without giving it back left nothing behind.
  EXPECT_TRUE(lock.TryAcquire());
  lock.Release();
}

// The second process's side: takes the lock if it can and ends holding it.
TEST(Win32AccessLock, ChildTriesIt) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "run by OneProcessAtATime";
  const bool took = platform::win32::SystemServices().accessLock->TryAcquire();
  std::fflush(nullptr);
  ExitProcess(took ? kChildTook : kChildRefused);
}

}  // namespace
