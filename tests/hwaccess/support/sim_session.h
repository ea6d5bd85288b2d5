#pragma once
// A simulated machine with its services installed and the hardware access opened on it; closes
// the access and clears the register base again at the end so tests do not leak state.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "sim/machine.h"

namespace hwtest {

class SimSession {
 public:
  explicit SimSession(const std::string& machineJson, bool open = true);
  ~SimSession();
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  sim::Machine& machine() { return *machine_; }
  bool opened() const { return opened_; }

  // The driver's memory, configuration and port requests logged since the last Clear, one
  // line each: "R 0xd0000008/4", "W 0xd0000008/1=0xd", "CR 0x1:0.0+0x0/4", "P 0x3b4".
  std::vector<std::string> BusRequests() const;
  void ClearLog() { machine_->Log().Clear(); }

 private:
  std::unique_ptr<sim::Machine> machine_;
  std::optional<platform::ScopedServices> services_;
  bool opened_ = false;
};

}  // namespace hwtest
