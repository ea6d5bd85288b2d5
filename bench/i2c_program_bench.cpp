// Programming and verifying a whole I2C EEPROM through the flash context, on the two I2C
// boards: the class 6 board of the built-in table (its I2C engine, a 128-byte EEPROM with
// 8-byte pages; written, then read back and compared) and a board with a 256-byte EEPROM on
// two GPIO lines (a text type table; written with the back-end's per-page verify, then read
// back). I2C EEPROMs have no erase.
//
// Counters (per program run):
//   virtual_ms     time on the machine's virtual clock for write, verify and read-back
//   chip_busy_ms   the EEPROM's own write-cycle time for the pages it committed
//   over_chip      virtual_ms / chip_busy_ms
//   requests_KiB   driver requests per KiB of image
// The benchmark's CPU time is the real cost of one run on this machine.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/support/program_run.h"
#include "flash/token_reader.h"
#include "sim/board/gpu_board.h"
#include "sim/i2c/parts.h"

namespace {

struct Board {
  const char* devices;
  const char* table;  // nullptr: the built-in table
  uint64_t size;
};

const Board kEngineBoard = {
    R"([{"kind": "gpu", "device_id": "0xAC05", "class": "0x038000",
         "i2c": {"engine": {}, "devices": [{"kind": "eeprom", "size": 128}]}}])",
    nullptr, 128};

const Board kGpioBoard = {
    R"([{"kind": "gpu", "device_id": "0x1234", "rom": {"size": "0x800"},
         "i2c": {"gpio": {"clock_out": {"register": "0x7E40", "bit": 0},
                          "data_out": {"register": "0x7E40", "bit": 8},
                          "clock_in": {"register": "0x7E44", "bit": 0},
                          "data_in": {"register": "0x7E44", "bit": 8}},
                 "devices": [{"kind": "eeprom", "size": 256, "page_size": 8}]}}])",
    R"(format 100
i2c_table 1
i2c_info 5 1 8 1 100
i2c_wseq 1 0 1 0 0 0 0 0 0 0
i2c_wseq i2cad 7 i2cad 6 i2cad 5 i2cad 4 i2cad 3 i2cad 2 i2cad 1 i2cad 0 0 0
i2c_rseq 1 0 1 0 0 0 0 0 0 0
i2c_rseq i2cad 7 i2cad 6 i2cad 5 i2cad 4 i2cad 3 i2cad 2 i2cad 1 i2cad 0 1 0
i2c_rseq 1 0 1 0 0 0 0 1 0 0
type_table 1
type_table_entry2 0 0 "EEPROM" type_si2c 100 1 1 1
asic "Panel 1234" CLASS_5 1 0 0 0 0
det_pcicmp 2 ffff 0 1233 det_fail
det_pcicmp 2 ffff 1235 ffff det_fail
det_si2ccfg 7e40 1 7e40 100 7e44 1 7e44 100
det_si2cw1cmp a0 0 0 ff det_pass
end
)",
    256};

void BM_ProgramAndVerify(benchmark::State& state, const Board* b) {
  std::vector<uint8_t> image(b->size);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + 7);
  std::vector<uint8_t> back(b->size);
  benchsupport::RunFigures figures;

  for (auto _ : state) {
    state.PauseTiming();
    benchsupport::OpenMachine run(std::string(R"({"devices": )") + b->devices + "}");
    sim::I2cEeprom& eeprom =
        *run.Machine().FunctionAs<sim::GpuBoard>({1, 0, 0})->I2c()->Eeproms().at(0);
    std::optional<flash::StringTextStream> table;
    if (b->table) table.emplace(b->table);
    flash::CFlash& ctx = run.SelectBoard(table ? &*table : nullptr);
    const benchsupport::Mark start(run);
    state.ResumeTiming();

    bool ok = benchsupport::ProgramAndReadBack(ctx, image, back, false);

    state.PauseTiming();
    if (!ok) state.SkipWithError("the image did not program");
    figures.virtualMs = start.MsSince();
    figures.chipMs = double(eeprom.WriteCycles()) * double(eeprom.Config().writeCycleNs) / 1e6;
    figures.requestsPerKiB = start.RequestsPerKiBSince(b->size);
    run.Close();
    state.ResumeTiming();
  }
  benchsupport::Report(state, figures, b->size);
}

BENCHMARK_CAPTURE(BM_ProgramAndVerify, engine_128B, &kEngineBoard)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, gpio_256B, &kGpioBoard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
