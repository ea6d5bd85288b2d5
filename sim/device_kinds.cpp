#include "sim/device_kinds.h"

#include <map>

namespace sim {
namespace {

std::map<std::string, DeviceFactory>& Kinds() {
  static std::map<std::string, DeviceFactory> kinds;
  return kinds;
}

// Kinds registered by a test before the first lookup win over the built-in ones.
void Add(const std::string& kind, DeviceFactory factory) {
  Kinds().try_emplace(kind, std::move(factory));
}

void EnsureBuiltins() {
  static bool done = [] {
    RegisterBuiltinDeviceKinds(&Add);
    return true;
  }();
  (void)done;
}

}  // namespace

std::filesystem::path DeviceConfig::Resolve(const std::string& path) const {
  std::filesystem::path p(path);
  return p.is_absolute() ? p : machine.directory / p;
}

void RegisterDeviceKind(const std::string& kind, DeviceFactory factory) {
  Kinds()[kind] = std::move(factory);
}

const DeviceFactory* FindDeviceKind(const std::string& kind) {
  EnsureBuiltins();
  auto it = Kinds().find(kind);
  return it == Kinds().end() ? nullptr : &it->second;
}

}  // namespace sim
