#include <windows.h>

#include "platform/win32_programs.h"

namespace platform::win32 {
namespace {

class LoadedModule final : public Module {
 public:
  explicit LoadedModule(HMODULE handle) : handle_(handle) {}
  ~LoadedModule() override { FreeLibrary(handle_); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  void* Symbol(const char* name) override {
    return reinterpret_cast<void*>(GetProcAddress(handle_, name));
  }

 private:
  HMODULE handle_;
};

class FullPathLoader final : public ModuleLoader {
 public:
  std::unique_ptr<Module> Load(const std::string& fullPath) override {
    // The library's own dependencies are looked for beside it, never in the current folder.
    HMODULE handle = LoadLibraryExA(fullPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle) return nullptr;
    return std::make_unique<LoadedModule>(handle);
  }
};

}  // namespace

ModuleLoader& SystemModuleLoader() {
  static FullPathLoader loader;
  return loader;
}

}  // namespace platform::win32
