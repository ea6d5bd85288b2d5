#pragma once
// What the program-and-verify benchmarks share: one run's simulated machine opened as the
// command line opens it, the image taken through the flash context, and the counters they all
// report. Header only: every bench/*_bench.cpp is its own executable.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "flash/flash_context.h"
#include "flash/token_reader.h"
#include "hwaccess/hwaccess.h"
#include "platform/services.h"
#include "sim/machine.h"
#include "sim/spi/flash_chip.h"
#include "sim/spi/parts.h"

namespace benchsupport {

inline uint64_t Requests(const sim::Machine& m) {
  uint64_t n = 0;
  for (uint32_t code :
       {sim::request::kPortRead, sim::request::kMemoryRead, sim::request::kMemoryWrite,
        sim::request::kConfigRead, sim::request::kConfigWrite, sim::request::kMap})
    n += m.RequestCount(code);
  return n;
}

inline std::unique_ptr<sim::Machine> QuietMachine(const std::string& json) {
  auto machine = sim::Machine::FromJson(json, std::filesystem::temp_directory_path());
  machine->Log().SetEnabled(false);
  return machine;
}

// One timed run's machine with the driver open on it, then a flash context on the board at
// 1:0.0. Close() ends both in the order the command line does; the destructor does it for a
// run that ended early.
class OpenMachine {
 public:
  explicit OpenMachine(const std::string& json)
      : machine_(QuietMachine(json)), services_(machine_->Services()) {
    OpenHardwareAccess();
  }
  ~OpenMachine() { Close(); }
  OpenMachine(const OpenMachine&) = delete;
  OpenMachine& operator=(const OpenMachine&) = delete;

  sim::Machine& Machine() { return *machine_; }
  sim::VirtualClock& Clock() { return machine_->Clock(); }

  // `table` null: the built-in table. `options` sets the context's options (what the command
  // line's switches set) between its initialisation and the selection.
  flash::CFlash& SelectBoard(flash::TextStream* table = nullptr,
                             const std::function<void(flash::CFlash&)>& options = {}) {
    ctx_ = std::make_unique<flash::CFlash>();
    flash::CFlash::Init(*ctx_, table);
    if (options) options(*ctx_);
    if (!flash::CFlash_SelectDevice(*ctx_, 1, 0, 0, 0)) throw std::runtime_error("no board");
    return *ctx_;
  }

  void Close() {
    if (!open_) return;
    open_ = false;
    if (ctx_) {
      flash::CFlash::Deinit(*ctx_);
      ctx_.reset();
    }
    CloseHardwareAccess();
  }

 private:
  std::unique_ptr<sim::Machine> machine_;
  platform::ScopedServices services_;
  std::unique_ptr<flash::CFlash> ctx_;
  bool open_ = true;
};

// The machine's virtual time and driver requests at one moment of a run.
struct Mark {
  explicit Mark(OpenMachine& m)
      : machine(m), ns(m.Clock().NowNs()), requests(Requests(m.Machine())) {}
  double MsSince() const { return double(machine.Clock().NowNs() - ns) / 1e6; }
  double RequestsPerKiBSince(uint64_t bytes) const {
    return double(Requests(machine.Machine()) - requests) / (double(bytes) / 1024);
  }

  OpenMachine& machine;
  uint64_t ns, requests;
};

// Erase with blank check when asked, write with the back-end's verification, read back and
// compare: the whole image as the command line takes it.
inline bool ProgramAndReadBack(flash::CFlash& ctx, const std::vector<uint8_t>& image,
                               std::vector<uint8_t>& back, bool erase) {
  const uint64_t size = image.size();
  bool ok = flash::CFlash::OpenAccess(ctx) && (!erase || flash::CFlash::BulkErase(ctx) == size) &&
            flash::CFlash::Write(ctx, 0, size, image.data()) == size &&
            flash::CFlash::Read(ctx, 0, size, back.data()) == size && back == image;
  flash::CFlash::CloseAccess(ctx);
  return ok;
}

// The chip's own typical busy time for the page programs and whole-array erases it counted.
inline double SpiChipBusyMs(const sim::SpiFlashChip& chip, const sim::SpiPart& part,
                            uint64_t eraseNs) {
  return (double(chip.Stats().programs) * double(part.pageProgramNs) +
          double(eraseNs) * double(chip.Stats().erases)) /
         1e6;
}

// The last run's figures.
struct RunFigures {
  double virtualMs = 0, chipMs = 0, requestsPerKiB = 0;
};

inline void Report(benchmark::State& state, const RunFigures& f, uint64_t imageSize) {
  state.counters["virtual_ms"] = f.virtualMs;
  state.counters["chip_busy_ms"] = f.chipMs;
  state.counters["over_chip"] = f.chipMs > 0 ? f.virtualMs / f.chipMs : 0;
  state.counters["requests_KiB"] = f.requestsPerKiB;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(imageSize));
}

}  // namespace benchsupport
