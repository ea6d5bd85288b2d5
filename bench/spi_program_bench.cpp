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

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/program_run.h"
#include "sim/gpu_board.h"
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

void BM_ProgramAndVerify(benchmark::State& state, const char* partName) {
  const sim::SpiPart& part = *sim::FindSpiPart(partName);
  std::vector<uint8_t> image(part.size);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + (i >> 10));
  std::vector<uint8_t> back(part.size);
  benchsupport::RunFigures figures;
  double registers = 0;

  for (auto _ : state) {
    state.PauseTiming();
    benchsupport::OpenMachine run(
        R"({"devices": [{"kind": "gpu", "device_id": "0x6810", "rom": {"size": ")" +
        std::to_string(part.size) + R"("}}]})");
    sim::VirtualClock& clock = run.Clock();
    sim::SpiFlashChip chip(part, [&clock] { return clock.NowNs(); });
    sim::RomSwController controller(sim::RomSwRegisters::Base(), chip);
    auto* board = run.Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
    auto counting = std::make_unique<CountingRegisters>(controller);
    CountingRegisters* regs = counting.get();
    board->AddBlock(std::move(counting));
    board->ShowRomArray(&chip.Contents());
    flash::CFlash& ctx = run.SelectBoard();
    const benchsupport::Mark start(run);
    uint64_t startRegs = regs->accesses;
    state.ResumeTiming();

    bool ok = benchsupport::ProgramAndReadBack(ctx, image, back, true);

    state.PauseTiming();
    if (!ok) state.SkipWithError("the image did not program");
    figures.virtualMs = start.MsSince();
    const sim::SpiEraseCommand* erase = part.Erase(0xC7);
    figures.chipMs = benchsupport::SpiChipBusyMs(chip, part, erase ? erase->timeNs : 0);
    figures.requestsPerKiB = start.RequestsPerKiBSince(part.size);
    registers = double(regs->accesses - startRegs) / (double(part.size) / 1024);
    run.Close();
    state.ResumeTiming();
  }
  benchsupport::Report(state, figures, part.size);
  state.counters["reg_KiB"] = registers;
}

BENCHMARK_CAPTURE(BM_ProgramAndVerify, 256KiB, "W25X20")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, 1MiB, "W25X80")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
