#pragma once
// The machine facts of the main page's system group, as texts: CPU vendor and name from CPUID
// register values, physical memory in KB, video memory and clocks from the display driver's
// clock query and DirectDraw's free video memory. The pages read the raw values from the
// platform; everything here is arithmetic on those values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gui {

// Register values of one CPUID leaf (sub-leaf 0).
struct CpuidRegs {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

constexpr std::uint32_t kCpuidExtendedMax = 0x80000000;
constexpr std::uint32_t kCpuidBrandFirst = 0x80000002;  // three leaves: ...02, ...03, ...04

// True when the EAX of leaf 0x80000000 says the three brand-string leaves exist (at least
// 0x80000004). Callers read the brand leaves only then.
bool HasCpuBrandString(std::uint32_t extendedMaxEax);

// The 48 brand bytes (EAX, EBX, ECX, EDX of leaves 0x80000002..4), cut at the first zero.
// Empty when HasCpuBrandString(extendedMaxEax) is false.
std::string CpuBrandBytes(std::uint32_t extendedMaxEax, const std::array<CpuidRegs, 3>& brand);

// Text of control "CPU name": the brand text, "N/A" when it is empty, leading blanks skipped.
std::string CpuNameText(std::uint32_t extendedMaxEax, const std::array<CpuidRegs, 3>& brand);

// Text of control "CPU vendor": EBX, EDX, ECX of leaf 0 (12 bytes, cut at a zero), "N/A" when
// empty.
std::string CpuVendorText(const CpuidRegs& leaf0);

// "%d,%03d KB" up to 1,000,000 KB, "%d,%03d,%03d KB" above; KB = bytes / 1024. 512 KB reads
// "0,512 KB", 1,000,000 KB "1000,000 KB".
std::string MemoryKbText(std::uint64_t bytes);

// The display driver's private escape: code, the 16-byte query record and the query codes.
constexpr int kDriverEscape = 0x7306;
constexpr std::uint32_t kQueryClockInfo = 0x400103;
constexpr std::uint32_t kQueryDriverKey = 0x110004;
constexpr std::size_t kClockInfoBytes = 64;
constexpr std::size_t kDriverKeyBytes = 1288;

// {16, code, 0, 0} as little-endian dwords.
std::array<std::uint8_t, 16> EscapeQueryRecord(std::uint32_t queryCode);
// Output buffers as the caller hands them to the driver: the first dword holds their size,
// every other byte is zero.
std::array<std::uint8_t, kClockInfoBytes> ClockInfoOutputBuffer();
std::array<std::uint8_t, kDriverKeyBytes> DriverKeyOutputBuffer();

// Video facts in MB and MHz; 0 means unknown.
struct VideoFacts {
  std::uint32_t videoMemoryMb = 0;
  std::uint32_t memoryClockMhz = 0;
  std::uint32_t engineClockMhz = 0;
  std::uint32_t freeVideoMemoryMb = 0;
};

// The clock query's answer. escapeResult is what the escape returned; only 0 counts, else every
// fact stays 0. output holds outputLength bytes of the driver's answer; bytes the driver did
// not give (beyond outputLength) read as zero. Video memory = ceiling of (dword 20 + dword 40)
// / 1 MiB, summed in 64 bits so two large parts do not wrap; the clocks come from the MHz words
// (48 engine, 50 memory) when flag bits 7 / 8 of dword 4 are set, else from the 10 kHz words
// (32, 34) divided by 100. freeVideoMemoryMb is left 0.
VideoFacts ParseClockInfo(int escapeResult, const std::uint8_t* output, std::size_t outputLength);

// Whether DirectDraw's free video memory is to be read: only when the engine clock is known.
inline bool WantsFreeVideoMemory(const VideoFacts& facts) {
  return facts.engineClockMhz != 0;
}
// Ceiling of bytes / 1 MiB.
std::uint32_t MegabytesRoundedUp(std::uint64_t bytes);

struct VideoTexts {
  std::string videoMemory;  // "%d MB" or "N/A"
  std::string memoryClock;  // "%d MHz" or "N/A"
  std::string engineClock;  // "%d MHz" or "N/A"
};

// All three read "N/A" unless engine clock, memory clock and free video memory are all known.
// In OEM modes 1 and 2 the video memory reads "N/A" unless showVideoMemorySize is non-zero.
VideoTexts VideoFactTexts(const VideoFacts& facts, int oemMode, int showVideoMemorySize);

// The registry path (relative to HKEY_LOCAL_MACHINE) the driver returns from output offset 4
// of the driver-key query. Empty unless the low 16 bits of escapeResult are 0. Only the
// outputLength bytes given are read, and never past the buffer's last byte: a driver that fills
// all 1288 bytes without a zero still gets its text terminated there.
std::string DriverKeyPath(int escapeResult, const std::uint8_t* output, std::size_t outputLength);

}  // namespace gui
