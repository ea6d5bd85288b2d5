// The satellite library's name search: language parts in order, program directory before the
// search path, full paths only, and the German wildcard that must not pick the default.
#include "gui/resource_library.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/services.h"
#include "support/fake_desktop.h"

namespace {

using guitest::FakeDesktop;

struct Session {
  FakeDesktop desktop;
  platform::ScopedServices services{platform::Services{.desktop = &desktop}};
};

TEST(ResourceLibrary, LanguagePartsInOrder) {
  Session s;
  s.desktop.language = "DEU";
  EXPECT_EQ(gui::FindResourceDll("C:\\app\\", "ZuqBurnwell", "DEU"), "");
  EXPECT_EQ(s.desktop.searched, (std::vector<std::string>{
                                    "C:\\app\\ZuqBurnwellDEU.dll", "C:\\app\\ZuqBurnwellDE.dll",
                                    "C:\\app\\ZuqBurnwellDE?.dll", "C:\\app\\ZuqBurnwellDEF.dll"}));
}

TEST(ResourceLibrary, Choices) {
  struct Case {
    const char* name;
    std::string language;
    std::vector<std::string> files;
    std::map<std::string, std::string> path;
    std::string expected;
  } cases[] = {
      {"exact", "ENU", {"ZuqBurnwellENU.dll"}, {}, "C:\\app\\ZuqBurnwellENU.dll"},
      {"two letters", "DEU", {"ZuqBurnwellDE.dll"}, {}, "C:\\app\\ZuqBurnwellDE.dll"},
      {"German wildcard skips the default, any case",
       "deu",
       {"ZuqBurnwellDEF.DLL", "ZuqBurnwellDEA.dll"},
       {},
       "C:\\app\\ZuqBurnwellDEA.dll"},
      {"German with only the default: the directory listing skips it, the search path has it",
       "DEU",
       {"ZuqBurnwelldef.dll"},
       {{"ZuqBurnwellDEF.dll", "C:\\app\\ZuqBurnwellDEF.dll"}},
       "C:\\app\\ZuqBurnwellDEF.dll"},
      {"French wildcard may be the default",
       "FRA",
       {"ZuqBurnwellFRF.dll"},
       {},
       "C:\\app\\ZuqBurnwellFRF.dll"},
      {"search path gives a full path",
       "ENU",
       {},
       {{"ZuqBurnwellENU.dll", "C:\\windows\\ZuqBurnwellENU.dll"}},
       "C:\\windows\\ZuqBurnwellENU.dll"},
      {"a name on the search path wins over a later name in the directory",
       "ENU",
       {"ZuqBurnwellEN.dll"},
       {{"ZuqBurnwellENU.dll", "C:\\windows\\ZuqBurnwellENU.dll"}},
       "C:\\windows\\ZuqBurnwellENU.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.desktop.files = c.files;
    s.desktop.onSearchPath = c.path;
    EXPECT_EQ(gui::FindResourceDll("C:\\app\\", "ZuqBurnwell", c.language), c.expected);
  }
}

TEST(ResourceLibrary, LoadsByFullPathAndKeepsTheFileName) {
  Session s;
  gui::ResourceLibrary library;
  EXPECT_EQ(library.LoadResourceDll("C:\\app\\", "ZuqBurnwell"), nullptr);
  EXPECT_TRUE(s.desktop.loaded.empty());
  s.desktop.files = {"ZuqBurnwellENU.dll"};
  EXPECT_NE(library.LoadResourceDll("C:\\app\\", "ZuqBurnwell"), nullptr);
  EXPECT_EQ(s.desktop.loaded, std::vector<std::string>{"C:\\app\\ZuqBurnwellENU.dll"});
  EXPECT_EQ(library.fileName(), "ZuqBurnwellENU.dll");
  library.LoadFallback("C:\\app\\");
  EXPECT_EQ(s.desktop.loaded.back(), "C:\\app\\ZuqBurnwellenu.dll");
}

TEST(ResourceLibrary, DirectoryOf) {
  EXPECT_EQ(gui::DirectoryOf("C:\\Program Files\\x\\romforgeWin.exe"), "C:\\Program Files\\x\\");
  EXPECT_EQ(gui::DirectoryOf("romforgeWin.exe"), "");
}

}  // namespace
