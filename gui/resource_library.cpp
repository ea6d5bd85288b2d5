#include "gui/resource_library.h"

#include <algorithm>
#include <cctype>

#include "platform/services.h"

namespace gui {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string FindResourceFile(const std::string& directory, const std::string& name,
                             const std::string& language) {
  platform::Desktop& desktop = *platform::Current().desktop;
  // The wildcard form of a German language must not pick the default library.
  const bool german = Upper(language.substr(0, 2)) == "DE";
  for (const std::string& match : desktop.FindFiles(directory, name)) {
    if (german && Upper(match).find("DEF.DLL") != std::string::npos) continue;
    return directory + match;
  }
  return desktop.FindOnSearchPath(name).value_or("");
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FindResourceDll(const std::string& programDirectory, const std::string& baseName,
                            const std::string& language) {
  const std::string two = language.substr(0, 2);
  for (const std::string& part : {language, two, two + "?", std::string("DEF")}) {
    std::string found = FindResourceFile(programDirectory, baseName + part + ".dll", language);
    if (!found.empty()) return found;
  }
  return {};
}

platform::ModuleHandle ResourceLibrary::Load(const std::string& fullPath) {
  platform::ModuleHandle module = platform::Current().desktop->LoadResourceLibrary(fullPath);
  if (module != nullptr) {
    Free();
    handle_ = module;
    fileName_ = fullPath.substr(fullPath.find_last_of("\\/") + 1);
  }
  return handle_;
}

platform::ModuleHandle ResourceLibrary::LoadResourceDll(const std::string& programDirectory,
                                                        const std::string& baseName) {
  const std::string language = platform::Current().desktop->LanguageAbbreviation();
  const std::string path = FindResourceDll(programDirectory, baseName, language);
  if (path.empty()) return handle_;
  return Load(path);
}

platform::ModuleHandle ResourceLibrary::LoadFallback(const std::string& programDirectory) {
  return Load(programDirectory + "ZuqBurnwellenu.dll");
}

void ResourceLibrary::Free() {
  if (handle_ != nullptr) platform::Current().desktop->FreeResourceLibrary(handle_);
  handle_ = nullptr;
  fileName_.clear();
}

}  // namespace gui
