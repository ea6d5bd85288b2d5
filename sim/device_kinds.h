#pragma once
// Device models by the "kind" string of a device in the machine file. Each kind is a factory
// that builds a PciFunction from the device's JSON object.
//
// Adding a kind: write the model (a class derived from PciFunction) with a factory function
// and add one line to RegisterBuiltinDeviceKinds() in sim/board/builtin_kinds.cpp. (An explicit
// list, because self-registering objects in a static library are dropped by the linker when nothing
// else refers to their object file.) Tests may also call RegisterDeviceKind directly.
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "sim/access_log.h"
#include "sim/pci_function.h"
#include "sim/virtual_clock.h"

namespace sim {

// What a device model may use of the machine it sits in, for the machine's whole life.
struct MachineContext {
  VirtualClock& clock;
  AccessLog& log;
  std::filesystem::path directory;  // folder of the machine file; contents files live there
};

struct DeviceConfig {
  const nlohmann::json& entry;  // the device's object in the machine file
  MachineContext& machine;
  // A path from the machine file, taken relative to the machine file's folder.
  std::filesystem::path Resolve(const std::string& path) const;
};

// Throws MachineError (sim/json_util.h) for a description it cannot build.
using DeviceFactory = std::function<std::unique_ptr<PciFunction>(const DeviceConfig&)>;

void RegisterDeviceKind(const std::string& kind, DeviceFactory factory);
// nullptr for an unknown kind.
const DeviceFactory* FindDeviceKind(const std::string& kind);

// The kinds a machine file can name, handed to add on the first lookup. The list lives with the
// board (sim/board/builtin_kinds.cpp), above the registry, so the registry knows no model.
void RegisterBuiltinDeviceKinds(const std::function<void(const std::string&, DeviceFactory)>& add);

}  // namespace sim
