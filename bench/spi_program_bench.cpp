// Programming and verifying a whole SPI ROM on a simulated board of the base ROM_SW engine
// (the engine of the most numerous ASIC class), through the flash context as the command line
// drives it: erase with blank check, write with per-page verification, read back.
//
// Counters (per program run):
//   virtual_ms     time on the machine's virtual clock
//   chip_busy_ms   the chip's own typical busy time for the same erase and page programs
//   over_chip      virtual_ms / chip_busy_ms: how far the flasher is from the chip's limit
//   requests_KiB   driver requests per KiB of image
//   reg_KiB        register accesses that reached the board per KiB of image
// The benchmark's CPU time is the real cost of one run on this machine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "flash/flash_context.h"
#include "hwaccess/hwaccess.h"
#include "platform/services.h"
#include "sim/gpu_board.h"
#include "sim/machine.h"
#include "sim/spi_flash_chip.h"
#include "sim/spi_parts.h"
#include "sim/spi_rom_sw.h"

namespace {

// Every register of the board: the controller's, and plain storage for the rest; counted.
class CountingRegisters final : public sim::RegisterBlock {
 public:
  explicit CountingRegisters(sim::RomSwController& c) : c_(c) {}
  bool Claims(uint32_t) const override { return true; }
  uint32_t Read32(uint32_t offset) override {
    ++accesses;
    if (c_.Claims(offset)) return c_.Read32(offset);
    auto it = plain_.find(offset);
    return it == plain_.end() ? 0 : it->second;
  }
  void Write32(uint32_t offset, uint32_t value) override {
    ++accesses;
    if (c_.Claims(offset)) return c_.Write32(offset, value);
    plain_[offset] = value;
  }
  uint64_t accesses = 0;

 private:
  sim::RomSwController& c_;
  std::map<uint32_t, uint32_t> plain_;
};

uint64_t Requests(const sim::Machine& m) {
  uint64_t n = 0;
  for (uint32_t code :
       {sim::request::kPortRead, sim::request::kMemoryRead, sim::request::kMemoryWrite,
        sim::request::kConfigRead, sim::request::kConfigWrite, sim::request::kMap})
    n += m.RequestCount(code);
  return n;
}

void BM_ProgramAndVerify(benchmark::State& state, const char* partName) {
  const sim::SpiPart& part = *sim::FindSpiPart(partName);
  std::vector<uint8_t> image(part.size);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + (i >> 10));
  std::vector<uint8_t> back(part.size);
  double virtualMs = 0, chipMs = 0, requests = 0, registers = 0;

  for (auto _ : state) {
    state.PauseTiming();
    auto machine = sim::Machine::FromJson(
        R"({"devices": [{"kind": "gpu", "device_id": "0x6810", "rom": {"size": ")" +
            std::to_string(part.size) + R"("}}]})",
        std::filesystem::temp_directory_path());
    machine->Log().SetEnabled(false);
    platform::ScopedServices services(machine->Services());
    OpenHardwareAccess();
    sim::VirtualClock& clock = machine->Clock();
    sim::SpiFlashChip chip(part, [&clock] { return clock.NowNs(); });
    sim::RomSwController controller(sim::RomSwRegisters::Base(), chip);
    auto* board = machine->FunctionAs<sim::GpuBoard>({1, 0, 0});
    auto counting = std::make_unique<CountingRegisters>(controller);
    CountingRegisters* regs = counting.get();
    board->AddBlock(std::move(counting));
    board->ShowRomArray(&chip.Contents());
    auto ctx = std::make_unique<flash::CFlash>();
    flash::CFlash::Init(*ctx);
    if (!flash::CFlash_SelectDevice(*ctx, 1, 0, 0, 0)) throw std::runtime_error("no board");
    uint64_t startNs = clock.NowNs(), startRequests = Requests(*machine);
    uint64_t startRegs = regs->accesses;
    state.ResumeTiming();

    bool ok = flash::CFlash::OpenAccess(*ctx) && flash::CFlash::BulkErase(*ctx) == part.size &&
              flash::CFlash::Write(*ctx, 0, part.size, image.data()) == part.size &&
              flash::CFlash::Read(*ctx, 0, part.size, back.data()) == part.size && back == image;
    flash::CFlash::CloseAccess(*ctx);

    state.PauseTiming();
    if (!ok) state.SkipWithError("the image did not program");
    const double kib = double(part.size) / 1024;
    virtualMs = double(clock.NowNs() - startNs) / 1e6;
    const sim::SpiEraseCommand* erase = part.Erase(0xC7);
    chipMs = (double(chip.Stats().programs) * double(part.pageProgramNs) +
              double(erase ? erase->timeNs : 0) * double(chip.Stats().erases)) /
             1e6;
    requests = double(Requests(*machine) - startRequests) / kib;
    registers = double(regs->accesses - startRegs) / kib;
    flash::CFlash::Deinit(*ctx);
    ctx.reset();
    CloseHardwareAccess();
    state.ResumeTiming();
  }
  state.counters["virtual_ms"] = virtualMs;
  state.counters["chip_busy_ms"] = chipMs;
  state.counters["over_chip"] = chipMs > 0 ? virtualMs / chipMs : 0;
  state.counters["requests_KiB"] = requests;
  state.counters["reg_KiB"] = registers;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(part.size));
}

BENCHMARK_CAPTURE(BM_ProgramAndVerify, 256KiB, "W25X20")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, 1MiB, "W25X80")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
