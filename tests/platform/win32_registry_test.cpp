#include <gtest/gtest.h>

#include "platform/services.h"
#include "platform/win32.h"

namespace {

using platform::RegistryRoot;

// A key every Windows installation (and wine's default prefix) has.
const char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

class Win32Registry : public ::testing::Test {
 protected:
  platform::ScopedServices installed_{platform::win32::SystemServices()};
  platform::Registry& reg_ = *platform::Current().registry;
};

TEST_F(Win32Registry, ReadsAStringValueOfAWellKnownKey) {
  EXPECT_TRUE(reg_.KeyExists(RegistryRoot::LocalMachine, kCurrentVersion));
  auto value = reg_.QueryValue(RegistryRoot::LocalMachine, kCurrentVersion, "ProductName", 4096);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, platform::kRegSz);
  EXPECT_FALSE(platform::RegistryString(*value).empty());
  // The raw bytes are UTF-16LE with their terminator.
  ASSERT_GE(value->data.size(), 2u);
  EXPECT_EQ(value->data[value->data.size() - 1], 0);
  EXPECT_EQ(value->data[value->data.size() - 2], 0);
}

TEST_F(Win32Registry, RefusesValuesLargerThanAllowedAndMissingOnes) {
  EXPECT_FALSE(reg_.QueryValue(RegistryRoot::LocalMachine, kCurrentVersion, "ProductName", 2));
  EXPECT_FALSE(reg_.QueryValue(RegistryRoot::LocalMachine, kCurrentVersion, "NoSuchValue", 4096));
  EXPECT_FALSE(reg_.QueryValue(RegistryRoot::LocalMachine, "SOFTWARE\\NoSuchKey", "X", 4096));
  EXPECT_FALSE(reg_.KeyExists(RegistryRoot::LocalMachine, "SOFTWARE\\NoSuchKey\\Deeper"));
}

TEST_F(Win32Registry, EnumeratesSubkeysUntilTheLastOne) {
  auto first = reg_.SubkeyName(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft", 0);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->empty());
  EXPECT_TRUE(reg_.KeyExists(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\" + *first));
  EXPECT_FALSE(reg_.SubkeyName(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft", 100000));
  EXPECT_FALSE(reg_.SubkeyName(RegistryRoot::LocalMachine, "SOFTWARE\\NoSuchKey", 0));
}

TEST(Win32Text, Utf8AndUtf16RoundTrip) {
  const std::string utf8 =
      "ROM \xC3\xBC \xE2\x9C\x93 \xF0\x9F\x94\xA5";  // u-umlaut, check, U+1F525
  std::wstring wide = platform::win32::Utf8ToWide(utf8);
  EXPECT_EQ(wide, std::wstring(L"ROM \u00FC \u2713 \U0001F525"));
  EXPECT_EQ(platform::win32::WideToUtf8(wide), utf8);
  EXPECT_EQ(platform::win32::Utf8ToWide(""), L"");
  EXPECT_EQ(platform::win32::Utf8ToWide("a\xFFz"), L"a\uFFFDz");
}

}  // namespace

namespace {

TEST_F(Win32Registry, WritesAndDeletesAValue) {
  const char kKey[] = "Software\\romforge-test\\writes";
  ASSERT_TRUE(reg_.CreateKey(RegistryRoot::CurrentUser, kKey));
  ASSERT_TRUE(reg_.SetValue(RegistryRoot::CurrentUser, kKey, "romforgeWin",
                            platform::RegistryStringValue("C:\\dir\\romforgeWin.exe")));
  auto value = reg_.QueryValue(RegistryRoot::CurrentUser, kKey, "romforgeWin", 256);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(platform::RegistryString(*value), "C:\\dir\\romforgeWin.exe");
  EXPECT_TRUE(reg_.DeleteValue(RegistryRoot::CurrentUser, kKey, "romforgeWin"));
  EXPECT_FALSE(reg_.QueryValue(RegistryRoot::CurrentUser, kKey, "romforgeWin", 256).has_value());
  EXPECT_FALSE(reg_.DeleteValue(RegistryRoot::CurrentUser, kKey, "romforgeWin"));
  EXPECT_FALSE(reg_.SetValue(RegistryRoot::CurrentUser, "Software\\romforge-test\\absent", "x",
                             platform::RegistryStringValue("y")));
}

}  // namespace
