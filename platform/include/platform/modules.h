#pragma once
// Libraries loaded at run time by full path; a module is unloaded when its object goes.
#include <memory>
#include <string>

namespace platform {

class Module {
 public:
  virtual ~Module() = default;
  // The exported symbol's address, or null when the module has no such export.
  virtual void* Symbol(const char* name) = 0;
};

class ModuleLoader {
 public:
  virtual ~ModuleLoader() = default;
  // Null when the library can't be loaded.
  virtual std::unique_ptr<Module> Load(const std::string& fullPath) = 0;
};

}  // namespace platform
