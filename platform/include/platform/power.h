#pragma once
// Restarting the machine.

namespace platform {

class Power {
 public:
  virtual ~Power() = default;
  // Enables the shutdown privilege of the process's token and asks for a forced restart with
  // reason code 0; the outcome is not reported.
  virtual void ForcedRestart() = 0;
};

}  // namespace platform
