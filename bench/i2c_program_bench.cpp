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

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "flash/flash_context.h"
#include "flash/token_reader.h"
#include "hwaccess/hwaccess.h"
#include "platform/services.h"
#include "sim/gpu_board.h"
#include "sim/i2c_parts.h"
#include "sim/machine.h"

namespace {

uint64_t Requests(const sim::Machine& m) {
  uint64_t n = 0;
  for (uint32_t code :
       {sim::request::kPortRead, sim::request::kMemoryRead, sim::request::kMemoryWrite,
        sim::request::kConfigRead, sim::request::kConfigWrite, sim::request::kMap})
    n += m.RequestCount(code);
  return n;
}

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
  double virtualMs = 0, chipMs = 0, requests = 0;

  for (auto _ : state) {
    state.PauseTiming();
    auto machine = sim::Machine::FromJson(std::string(R"({"devices": )") + b->devices + "}",
                                          std::filesystem::temp_directory_path());
    machine->Log().SetEnabled(false);
    platform::ScopedServices services(machine->Services());
    OpenHardwareAccess();
    sim::VirtualClock& clock = machine->Clock();
    sim::I2cEeprom& eeprom = *machine->FunctionAs<sim::GpuBoard>({1, 0, 0})->I2c()->Eeproms().at(0);
    auto ctx = std::make_unique<flash::CFlash>();
    if (b->table) {
      flash::StringTextStream stream(b->table);
      flash::CFlash::Init(*ctx, &stream);
    } else {
      flash::CFlash::Init(*ctx);
    }
    if (!flash::CFlash_SelectDevice(*ctx, 1, 0, 0, 0)) throw std::runtime_error("no board");
    uint64_t startNs = clock.NowNs(), startRequests = Requests(*machine);
    state.ResumeTiming();

    bool ok = flash::CFlash::OpenAccess(*ctx) &&
              flash::CFlash::Write(*ctx, 0, b->size, image.data()) == b->size &&
              flash::CFlash::Read(*ctx, 0, b->size, back.data()) == b->size && back == image;
    flash::CFlash::CloseAccess(*ctx);

    state.PauseTiming();
    if (!ok) state.SkipWithError("the image did not program");
    virtualMs = double(clock.NowNs() - startNs) / 1e6;
    chipMs = double(eeprom.WriteCycles()) * double(eeprom.Config().writeCycleNs) / 1e6;
    requests = double(Requests(*machine) - startRequests) / (double(b->size) / 1024);
    flash::CFlash::Deinit(*ctx);
    ctx.reset();
    CloseHardwareAccess();
    state.ResumeTiming();
  }
  state.counters["virtual_ms"] = virtualMs;
  state.counters["chip_busy_ms"] = chipMs;
  state.counters["over_chip"] = chipMs > 0 ? virtualMs / chipMs : 0;
  state.counters["requests_KiB"] = requests;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b->size));
}

BENCHMARK_CAPTURE(BM_ProgramAndVerify, engine_128B, &kEngineBoard)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerify, gpio_256B, &kGpioBoard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
