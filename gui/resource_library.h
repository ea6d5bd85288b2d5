#pragma once
// The satellite library that holds the dialog program's texts by number, chosen by the user's
// language: "ZuqBurnwell" + language part + ".dll" beside the program.
#include <string>

#include "platform/desktop.h"

namespace gui {

// The full path of the first library that exists for the language parts: the three-letter
// abbreviation, its first two letters, those two with '?', "DEF". Each is looked for in the
// program's directory first, then on the search path. Empty when there is none.
std::string FindResourceDll(const std::string& programDirectory, const std::string& baseName,
                            const std::string& language);

class ResourceLibrary {
 public:
  // One try: finds and maps the library; keeps the current one when nothing is found.
  platform::ModuleHandle LoadResourceDll(const std::string& programDirectory,
                                         const std::string& baseName);
  // The English fallback by its fixed name, from the program's directory.
  platform::ModuleHandle LoadFallback(const std::string& programDirectory);
  void Free();
  platform::ModuleHandle handle() const { return handle_; }
  // The loaded file's name, without its directory.
  const std::string& fileName() const { return fileName_; }

 private:
  platform::ModuleHandle Load(const std::string& fullPath);
  platform::ModuleHandle handle_ = nullptr;
  std::string fileName_;
};

// The directory part of a full path, with its trailing backslash ("C:\x\" for "C:\x\a.exe").
std::string DirectoryOf(const std::string& path);

}  // namespace gui
