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

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "flash/flash_context.h"
#include "hwaccess/hwaccess.h"
#include "platform/services.h"
#include "sim/gpu_board.h"
#include "sim/machine.h"
#include "sim/spi_flash_chip.h"
#include "sim/spi_parts.h"

namespace {

uint64_t Requests(const sim::Machine& m) {
  uint64_t n = 0;
  for (uint32_t code :
       {sim::request::kPortRead, sim::request::kMemoryRead, sim::request::kMemoryWrite,
        sim::request::kConfigRead, sim::request::kConfigWrite, sim::request::kMap})
    n += m.RequestCount(code);
  return n;
}

void BM_ProgramAndVerify(benchmark::State& state, const char* partName, int strap) {
  const sim::SpiPart& part = *sim::FindSpiPart(partName);
  std::vector<uint8_t> image(part.size);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + (i >> 10));
  std::vector<uint8_t> back(part.size);
  double virtualMs = 0, chipMs = 0, requests = 0;

  for (auto _ : state) {
    state.PauseTiming();
    auto machine = sim::Machine::FromJson(
        R"({"devices": [{"kind": "gpu", "device_id": "0x7A7A", "index_pairs": [{"index": "0xA0",
            "data": "0xA4", "straps": {"0x0": "0x10", "0xC0": ")" +
            std::to_string(strap << 11) + R"("}}], "seprom": {"wiring": "bridge",
            "chip": {"part": ")" +
            partName + R"("}}}]})",
        std::filesystem::temp_directory_path());
    machine->Log().SetEnabled(false);
    platform::ScopedServices services(machine->Services());
    OpenHardwareAccess();
    sim::VirtualClock& clock = machine->Clock();
    sim::SpiFlashChip& chip = *machine->FunctionAs<sim::GpuBoard>({1, 0, 0})->SpiChip();
    auto ctx = std::make_unique<flash::CFlash>();
    flash::CFlash::Init(*ctx);
    if (!flash::CFlash_SelectDevice(*ctx, 1, 0, 0, 0)) throw std::runtime_error("no board");
    uint64_t startNs = clock.NowNs(), startRequests = Requests(*machine);
    state.ResumeTiming();

    bool ok = flash::CFlash::OpenAccess(*ctx) && flash::CFlash::BulkErase(*ctx) == part.size &&
              flash::CFlash::Write(*ctx, 0, part.size, image.data()) == part.size &&
              flash::CFlash::Read(*ctx, 0, part.size, back.data()) == part.size && back == image;
    flash::CFlash::CloseAccess(*ctx);

    state.PauseTiming();
    if (!ok) state.SkipWithError("the image did not program");
    const double kib = double(part.size) / 1024;
    virtualMs = double(clock.NowNs() - startNs) / 1e6;
    uint64_t eraseNs = 0;
    for (const auto& e : part.erases)
      if (e.size == 0) eraseNs = e.timeNs;
    chipMs = (double(chip.Stats().programs) * double(part.pageProgramNs) +
              double(eraseNs) * double(chip.Stats().erases)) /
             1e6;
    requests = double(Requests(*machine) - startRequests) / kib;
    flash::CFlash::Deinit(*ctx);
    ctx.reset();
    CloseHardwareAccess();
    state.ResumeTiming();
  }
  state.counters["virtual_ms"] = virtualMs;
  state.counters["chip_busy_ms"] = chipMs;
  state.counters["over_chip"] = chipMs > 0 ? virtualMs / chipMs : 0;
  state.counters["requests_KiB"] = requests;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(part.size));
}

BENCHMARK_CAPTURE(BM_ProgramAndVerify, AT25F1024, "AT25F1024", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, M25P10, "M25P10", 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
