// Programming and verifying a whole SPI ROM on a simulated board of every SPI engine kind,
// through the flash context as the command line drives it: erase with blank check, write with
// per-page verification, read back.
//
// Counters (per program run):
//   virtual_ms     time on the machine's virtual clock
//   chip_busy_ms   the chip's own typical busy time for the same erase and page programs
//   over_chip      virtual_ms / chip_busy_ms: how far the flasher is from the chip's limit
//   floor_ms       the protocol floor: the virtual time of the sequence the engine must send
//                  (write enable and its check, the command, status polls until done, the
//                  blank-check and per-page verify reads, the read-back), sent by the benchmark
//                  itself through the engine's own transactions and reads on a second board
//   floor_chip     floor_ms / chip_busy_ms
//   over_floor     virtual_ms / floor_ms: what the engine spends beyond the floor (goal: at most
//                  1.01)
//   requests_KiB   driver requests per KiB of image
// The benchmark's CPU time is the real cost of one run on this machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/program_run.h"
#include "flash/backends/gen_spi.h"
#include "sim/board/gpu_board.h"
#include "sim/spi/flash_chip.h"
#include "sim/spi/parts.h"

namespace {

struct EngineKind {
  const char* keys;    // the board's identity in the machine file
  const char* engine;  // the "spi" object's engine
  const char* part;
  bool aperture = false;     // reads through the ROM aperture (else SPI read commands)
  bool softwareSpi = false;  // "-swspi": the transactions bit-banged over the pads
};

std::string MachineJson(const EngineKind& k) {
  return std::string(R"({"devices": [{"kind": "gpu", )") + k.keys + R"(, "spi": {"engine": ")" +
         k.engine + R"(", "chip": {"part": ")" + k.part +
         R"("}}, "smu": {}, "gfx_off": false, "shader_arrays": []}]})";
}

// One board of the kind with the context selected on it, as the command line sets it up.
struct Board {
  explicit Board(const EngineKind& k) : run(MachineJson(k)) {
    board = run.Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
    if (!board || !board->SpiChip()) throw std::runtime_error("no SPI board");
    ctx = &run.SelectBoard(nullptr, [&k](flash::CFlash& c) {
      c.noAperture = k.aperture ? 0 : 1;
      c.softwareSpi = k.softwareSpi ? 1 : 0;
    });
  }
  sim::SpiFlashChip& Chip() { return *board->SpiChip(); }

  benchsupport::OpenMachine run;
  sim::GpuBoard* board = nullptr;
  flash::CFlash* ctx = nullptr;
};

// The floor: what the erase, the write and the read-back must send, and nothing else, sent
// through the engine's transaction slot and its read of an idle chip (no status read of its
// own). Each read follows the sequence's own status read that found the chip idle, so the
// engine must know the chip is idle there; a floor that finds otherwise is refused rather than
// reported.
bool FloorSequence(flash::CFlash& ctx, const std::vector<uint8_t>& image,
                   std::vector<uint8_t>& back) {
  using namespace flash;
  if (!CFlash::OpenAccess(ctx)) return false;
  CGenSPI& e = SelectBackend(ctx);
  if (!e.row) return false;
  const SpiPartRow& row = *e.row;
  auto send = [&](int which, uint32_t address, uint32_t length, const uint8_t* data) {
    uint8_t cmd[kMaxSpiCommandBytes];
    uint32_t n = CGenSPI::BuildCommand(cmd, row.commands[which], address);
    e.Transfer(n, cmd, length, data, 0, nullptr, false);
  };
  auto busy = [&](uint8_t s) { return (s & row.status[0]) == row.status[1]; };
  auto enabled = [&](uint8_t s) { return (s & row.status[2]) == row.status[3]; };
  // Status reads until `done`, each followed by the look at the context clock that bounds the
  // wait (1000 ms for a page, 18000 ms for the chip erase).
  auto poll = [&](uint32_t limitMs, auto done) {
    const uint32_t start = ctx.GetTimeMs();
    for (;;) {
      if (done(e.ReadStatus())) return true;
      if (ctx.GetTimeMs() - start > limitMs) return false;
    }
  };
  auto read = [&](uint64_t at, uint64_t n, uint8_t* buffer, bool compare) {
    if (!e.KnownIdle()) throw std::runtime_error("the engine lost track of an idle chip");
    return e.ReadArray(at, n, buffer, compare) == n;
  };
  const uint64_t size = image.size();

  CFlash::WriteSwitch(ctx, true);
  if (row.commands[kSpiChipErase].opcode == 0x60 &&
      row.commands[kSpiEnableWriteStatus].opcode == 0x50 && !e.CheckStatusBits(3))
    e.WriteStatus(0);
  send(kSpiWriteEnable, 0, 0, nullptr);
  if (!enabled(e.ReadStatus())) return false;
  send(kSpiChipErase, 0, 0, nullptr);
  if (!poll(18000, [&](uint8_t s) { return !busy(s); })) return false;
  uint8_t erased[128];
  std::memset(erased, 0xFF, sizeof erased);
  for (uint64_t at = 0; at < size; at += sizeof erased)
    if (!read(at, sizeof erased, erased, true)) return false;

  CFlash::WriteSwitch(ctx, true);
  std::vector<uint8_t> data = image;
  for (uint64_t at = 0; at < size; at += row.pageSize) {
    send(kSpiWriteEnable, 0, 0, nullptr);
    if (!enabled(e.ReadStatus())) return false;
    send(kSpiPageProgram, uint32_t(at), row.pageSize, data.data() + at);
    if (!poll(1000, [&](uint8_t s) { return !busy(s) && !enabled(s); })) return false;
    if (!read(at, row.pageSize, data.data() + at, true)) return false;
  }

  bool ok = read(0, size, back.data(), false) && back == image;
  CFlash::CloseAccess(ctx);
  return ok;
}

void BM_ProgramAndVerify(benchmark::State& state, EngineKind kind) {
  const sim::SpiPart& part = *sim::FindSpiPart(kind.part);
  std::vector<uint8_t> image(part.size);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + (i >> 10));
  std::vector<uint8_t> back(part.size);
  benchsupport::RunFigures figures;
  double floorMs = 0;

  for (auto _ : state) {
    state.PauseTiming();
    Board b(kind);
    const benchsupport::Mark start(b.run);
    state.ResumeTiming();

    bool ok = benchsupport::ProgramAndReadBack(*b.ctx, image, back, true);

    state.PauseTiming();
    if (!ok) state.SkipWithError("the image did not program");
    figures.virtualMs = start.MsSince();
    const sim::SpiEraseCommand* erase = part.Erase(0xC7);
    figures.chipMs = benchsupport::SpiChipBusyMs(b.Chip(), part, erase ? erase->timeNs : 0);
    figures.requestsPerKiB = start.RequestsPerKiBSince(part.size);
    b.run.Close();

    Board f(kind);
    const benchsupport::Mark floorStart(f.run);
    try {
      if (!FloorSequence(*f.ctx, image, back)) state.SkipWithError("the floor sequence failed");
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
    floorMs = floorStart.MsSince();
    f.run.Close();
    state.ResumeTiming();
  }
  benchsupport::Report(state, figures, part.size);
  state.counters["floor_ms"] = floorMs;
  state.counters["floor_chip"] = figures.chipMs > 0 ? floorMs / figures.chipMs : 0;
  state.counters["over_floor"] = floorMs > 0 ? figures.virtualMs / floorMs : 0;
}

// The base engine (the most numerous ASIC class) on both sizes, then one board of every other
// engine kind; the bit-banged transfer is slow on the simulated bus, so its part is small.
BENCHMARK_CAPTURE(BM_ProgramAndVerify, base_256KiB,
                  EngineKind{R"("device_id": "0x6810")", "base", "W25X20"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, base_1MiB,
                  EngineKind{R"("device_id": "0x6810")", "base", "W25X80"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, base_aperture_256KiB,
                  EngineKind{R"("device_id": "0x6810")", "base", "W25X20", true})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, base_swspi_128KiB,
                  EngineKind{R"("device_id": "0x6810")", "base", "W25X10", false, true})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, smn_256KiB,
                  EngineKind{R"("device_id": "0x6985")", "smn", "W25X20"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, pellam_set1_256KiB,
                  EngineKind{R"("device_id": "0x6863")", "pellam1", "W25X20"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, pellam_set2_gfxoff_256KiB,
                  EngineKind{R"("device_id": "0x69A1")", "pellam2", "W25X20"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, pellam_set3_sku_256KiB,
                  EngineKind{R"("device_id": "0x7360")", "pellam3", "W25X20"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, gpiopad_256KiB,
                  EngineKind{R"("device_id": "0x73AF", "revision": "0xC3")", "gpiopad", "W25X20"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
