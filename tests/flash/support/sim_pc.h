#pragma once
// A simulated PC with graphics boards, its services installed and hardware access open, and a
// flash context over it.
#include <memory>
#include <string>

#include "flash/flash_context.h"
#include "platform/services.h"
#include "sim/access_log.h"
#include "sim/machine.h"

namespace flashtest {

class SimPc {
 public:
  // `devices` is the JSON array of the machine's devices.
  explicit SimPc(const std::string& devices, const char* typeTableText = nullptr);
  ~SimPc();

  sim::Machine& Machine() { return *machine_; }
  flash::CFlash& Ctx() { return *ctx_; }
  sim::AccessLog& Log() { return machine_->Log(); }

  // The first board is at 01:00.0 (behind its own root port), the next at 02:00.0, ...
  bool Select(uint8_t bus = 1, uint8_t matchIndex = 0) {
    return flash::CFlash_SelectDevice(*ctx_, bus, 0, 0, matchIndex);
  }
  struct ConfigWrite {
    uint16_t offset;
    uint32_t width;
    uint64_t value;
    bool operator==(const ConfigWrite&) const = default;
  };
  // Configuration writes (through the ECAM window) to bus:00.0 since the log was cleared.
  std::vector<ConfigWrite> ConfigWrites(uint8_t bus = 1) const;
  // View reads of register `offset` of the selected board's register aperture.
  size_t RegisterReads(uint32_t offset) const;

 private:
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<platform::ScopedServices> services_;
  std::unique_ptr<flash::CFlash> ctx_;
};

}  // namespace flashtest
