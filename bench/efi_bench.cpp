// Decompressor throughput in bytes of output per second, on a stream of about 1 MiB made by the
// test encoder from data shaped like a driver image: skewed opcode-like bytes, recurring names
// and tables, repeats at all distances of the window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/efi_decompress.h"
#include "tests/image/support/efi_encoder.h"

namespace {

std::uint32_t Next(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 16;
}

efitest::Bytes DriverLikeData(std::size_t size) {
  static const std::string kNames[] = {
      "Vexa GOP Driver",    "BIOS_IDTF", "UEFI_REV", "Vexa_Build", "EFI_GRAPHICS_OUTPUT_PROTOCOL",
      std::string(12, '\0')};
  efitest::Bytes data;
  std::uint32_t seed = 2024;
  while (data.size() < size) {
    const std::uint32_t pick = Next(seed) % 16;
    if (pick == 0) {
      const std::string& name = kNames[Next(seed) % 6];
      data.insert(data.end(), name.begin(), name.end());
    } else if (pick < 4 && data.size() > 64) {
      const std::size_t distance = 1 + Next(seed) % std::min<std::size_t>(data.size(), 8192);
      const std::size_t length = 3 + Next(seed) % 24;
      for (std::size_t i = 0; i < length; ++i) data.push_back(data[data.size() - distance]);
    } else {
      std::uint32_t byte = Next(seed) & 0x0F;  // common low values, occasional wide ones
      if (Next(seed) % 3 == 0) byte = Next(seed) & 0xFF;
      data.push_back(static_cast<std::uint8_t>(byte));
    }
  }
  data.resize(size);
  return data;
}

void BM_EfiDecompress(benchmark::State& state) {
  const efitest::Bytes original = DriverLikeData(static_cast<std::size_t>(state.range(0)));
  const efitest::Bytes stream = efitest::Compress(original);
  std::vector<std::uint8_t> output(original.size());
  std::vector<std::uint8_t> scratch(flashcmd::kEfiScratchSize);
  for (auto _ : state) {
    const auto result = flashcmd::EfiDecompress(stream.data(), stream.size(), output.data(),
                                                output.size(), scratch.data(), scratch.size());
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  if (output != original) state.SkipWithError("decoded output differs from the input");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
  state.counters["compressed_bytes"] = static_cast<double>(stream.size());
  state.counters["output_bytes"] = static_cast<double>(original.size());
}
BENCHMARK(BM_EfiDecompress)->Arg(3584 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
