// The command-line flasher end to end on the simulated PC, as the program runs it: "-i" over a
// machine of 20 graphics boards, six of which carry no chip that answers the expected ID (their
// detection times out), and "-p" of a 1 MiB image onto a 1 MiB SPI flash. Each also runs the
// adapter operation underneath alone (the adapter scan; the program engine driven step by step
// as the program command does), so the figures stay comparable whatever the handlers print.
//
// Counters:
//   virtual_ms     time on the machine's virtual clock per run
//   chip_busy_ms   the chip's own typical busy time for the erases and page programs it did
// Real time is what a user waits for; CPU time is what the simulated waits cost the host.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "commands/package.h"
#include "commands/table.h"
#include "hwaccess/hwaccess.h"
#include "image/image_builder.h"
#include "platform/services.h"
#include "sim/board/gpu_board.h"
#include "sim/machine.h"
#include "sim/spi/flash_chip.h"
#include "sim/spi/parts.h"

namespace fs = std::filesystem;

namespace {

std::string Board(const std::string& part, const std::string& chipExtra = "") {
  return R"({"kind": "gpu", "device_id": "0x6810", "spi": {"engine": "base", "chip": {"part": ")" +
         part + "\"" + chipExtra + R"(}}, "smu": {}, "gfx_off": false, "shader_arrays": []})";
}

std::string TwentyBoards() {
  std::string devices;
  for (int i = 0; i < 20; ++i) {
    if (i) devices += ", ";
    devices += i % 3 == 1 && i < 18 ? Board("W25X10", R"(, "faults": {"wrong_id": [0, 0, 0]})")
                                    : Board("W25X10");
  }
  return "{\"devices\": [" + devices + "]}";
}

imagebuild::Bytes Image(std::size_t size) {
  imagebuild::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  imagebuild::AddKelpTexts(layout, {});
  imagebuild::Bytes image = imagebuild::BuildLegacyImage(layout);
  image.resize(size);
  for (std::size_t i = 0x1000; i < size; ++i)
    image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  return image;
}

// Standard output goes nowhere while a command runs (the benchmark prints its table there).
class Silenced {
 public:
  Silenced() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Silenced() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

// One program run's world: the machine, its services, hardware access, the command layer.
struct Run {
  std::unique_ptr<sim::Machine> machine;
  std::unique_ptr<platform::ScopedServices> services;
  flashcmd::CommandContext ctx;
  flashcmd::CFlashCmd cmd;

  explicit Run(const std::string& json) {
    machine = sim::Machine::FromJson(json, fs::temp_directory_path());
    machine->Log().SetEnabled(false);
    services = std::make_unique<platform::ScopedServices>(machine->Services());
    OpenHardwareAccess();
    flashcmd::LoadPackageFrom(ctx, flashcmd::ProgramPackageHeader(), nullptr, 0);
    flashcmd::CFlashCmd::Init(cmd);
  }
  ~Run() {
    flashcmd::CFlashCmd::Destroy(cmd);
    flashcmd::FreeCommandContext(&ctx);
    CloseHardwareAccess();
  }
  int Command(std::vector<std::string> words) {
    words.insert(words.begin(), "romforge");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    Silenced quiet;
    return flashcmd::RunCommandLine(ctx, static_cast<int>(argv.size()), argv.data(), cmd);
  }
  double VirtualMs(std::uint64_t since) const {
    return static_cast<double>(machine->Clock().NowNs() - since) / 1e6;
  }
};

// Times one operation on a fresh twenty-board machine per iteration; the machine's set-up is
// left out of the timing, and the virtual time of the last operation becomes a counter.
template <typename Operation>
void TimeOnTwentyBoards(benchmark::State& state, Operation operation) {
  const std::string json = TwentyBoards();
  double virtualMs = 0;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    Run run(json);
    const std::uint64_t start = run.machine->Clock().NowNs();
    state.ResumeTiming();
    const bool ok = operation(run);
    state.PauseTiming();
    failed = failed || !ok;
    virtualMs = run.VirtualMs(start);
    state.ResumeTiming();
  }
  state.counters["virtual_ms"] = virtualMs;
  if (failed) state.SkipWithError("the command failed");
}

void BM_InfoCommand(benchmark::State& state) {
  TimeOnTwentyBoards(state, [](Run& run) { return run.Command({"-i"}) == 0; });
}

void BM_AdapterScan(benchmark::State& state) {
  TimeOnTwentyBoards(
      state, [](Run& run) { return flashcmd::ScanAdapters(run.cmd, 20, false, true) == 20; });
}

double ChipBusyMs(sim::SpiFlashChip& chip) {
  const sim::SpiPart& part = chip.Part();
  const sim::SpiEraseCommand* erase = part.Erase(0xC7);
  return (static_cast<double>(chip.Stats().programs) * static_cast<double>(part.pageProgramNs) +
          static_cast<double>(erase ? erase->timeNs : 0) *
              static_cast<double>(chip.Stats().erases)) /
         1e6;
}

// `viaCommandLine`: "-p 0 big.rom -fa" through the dispatcher; else the program engine alone.
void BM_Program1MiB(benchmark::State& state, bool viaCommandLine) {
  const std::string json = "{\"devices\": [" + Board("W25X80") + "]}";
  imagebuild::Bytes image = Image(0x100000);
  const fs::path file = fs::temp_directory_path() / "romforge-bench-1MiB.rom";
  std::FILE* f = std::fopen(file.string().c_str(), "wb");
  if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size()) {
    state.SkipWithError("cannot write the image file");
    if (f) std::fclose(f);
    return;
  }
  std::fclose(f);
  double virtualMs = 0, chipMs = 0;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    Run run(json);
    sim::SpiFlashChip& chip = *run.machine->FunctionAs<sim::GpuBoard>({1, 0, 0})->SpiChip();
    const std::uint64_t start = run.machine->Clock().NowNs();
    imagebuild::Bytes work = image;
    state.ResumeTiming();
    int r = 0;
    if (viaCommandLine) {
      r = run.Command({"-p", "0", file.string(), "-fa"});
    } else {
      Silenced quiet;
      run.cmd.state = 26;
      run.cmd.checkAlreadyProgrammed = 0;
      for (int n = 0; n < 20; ++n) {
        r = flashcmd::ProgramImage(run.cmd, 0, work.data(), work.size());
        if (r != 5 && r != 8 && r != 19 && r != 21 && r != 23 && r != 33) break;
      }
    }
    state.PauseTiming();
    failed = failed || r != 0 || chip.Contents() != image;
    virtualMs = run.VirtualMs(start);
    chipMs = ChipBusyMs(chip);
    state.ResumeTiming();
  }
  state.counters["virtual_ms"] = virtualMs;
  state.counters["chip_busy_ms"] = chipMs;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 0x100000);
  if (failed) state.SkipWithError("the image was not programmed");
}

BENCHMARK(BM_InfoCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterScan)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program1MiB, command_line, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program1MiB, engine, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
