#include "sim/board/gpu_board.h"
#include "sim/device_kinds.h"
#include "sim/generic_devices.h"

namespace sim {

// The device kinds a machine file can name. One line per kind; keep it a plain list.
void RegisterBuiltinDeviceKinds(const std::function<void(const std::string&, DeviceFactory)>& add) {
  add("host_bridge", &MakeHostBridge);
  add("bridge", &MakePciBridge);
  add("endpoint", &MakeEndpoint);
  add("gpu", &MakeGpuBoard);
}

}  // namespace sim
