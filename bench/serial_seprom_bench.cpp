// Programming and verifying a whole serial EEPROM on a simulated class 7 bridge board (the
// serial-ROM controller behind the bridge's index/data pair), through the flash context and
// the built-in table as the command line drives it: erase with blank check, write with
// per-page verification, read back.
//
// Counters (per program run):
//   virtual_ms     time on the machine's virtual clock
//   chip_busy_ms   the chip's own typical busy time for the same erase and page programs
//   over_chip      virtual_ms / chip_busy_ms: how far the flasher is from the chip's limit
//   requests_KiB   driver requests per KiB of image
// The benchmark's CPU time is the real cost of one run on this machine.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/program_run.h"
#include "sim/board/gpu_board.h"
#include "sim/spi/flash_chip.h"
#include "sim/spi/parts.h"

namespace {

void BM_ProgramAndVerify(benchmark::State& state, const char* partName, int strap) {
  const sim::SpiPart& part = *sim::FindSpiPart(partName);
  std::vector<uint8_t> image(part.size);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + (i >> 10));
  std::vector<uint8_t> back(part.size);
  benchsupport::RunFigures figures;

  for (auto _ : state) {
    state.PauseTiming();
    benchsupport::OpenMachine run(
        R"({"devices": [{"kind": "gpu", "device_id": "0x7A7A", "index_pairs": [{"index": "0xA0",
            "data": "0xA4", "straps": {"0x0": "0x10", "0xC0": ")" +
        std::to_string(strap << 11) + R"("}}], "seprom": {"wiring": "bridge",
            "chip": {"part": ")" +
        partName + R"("}}}]})");
    sim::SpiFlashChip& chip = *run.Machine().FunctionAs<sim::GpuBoard>({1, 0, 0})->SpiChip();
    flash::CFlash& ctx = run.SelectBoard();
    const benchsupport::Mark start(run);
    state.ResumeTiming();

    bool ok = benchsupport::ProgramAndReadBack(ctx, image, back, true);

    state.PauseTiming();
    if (!ok) state.SkipWithError("the image did not program");
    figures.virtualMs = start.MsSince();
    uint64_t eraseNs = 0;
    for (const auto& e : part.erases)
      if (e.size == 0) eraseNs = e.timeNs;
    figures.chipMs = benchsupport::SpiChipBusyMs(chip, part, eraseNs);
    figures.requestsPerKiB = start.RequestsPerKiBSince(part.size);
    run.Close();
    state.ResumeTiming();
  }
  benchsupport::Report(state, figures, part.size);
}

BENCHMARK_CAPTURE(BM_ProgramAndVerify, AT25F1024, "AT25F1024", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, M25P10, "M25P10", 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
