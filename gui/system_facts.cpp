// The system group's texts from the raw values the platform reports.
#include "gui/system_facts.h"

#include <cstdio>
#include <cstring>

#include "hwaccess/little_endian.h"

namespace gui {
namespace {

void PutRegs(std::uint8_t* at, const CpuidRegs& r) {
  hwaccess::PutLe32(at, r.eax);
  hwaccess::PutLe32(at + 4, r.ebx);
  hwaccess::PutLe32(at + 8, r.ecx);
  hwaccess::PutLe32(at + 12, r.edx);
}

// Text of up to count bytes, ended by the first zero.
std::string TextOf(const std::uint8_t* bytes, std::size_t count) {
  std::size_t n = 0;
  while (n < count && bytes[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

// A dword of the driver's output; bytes it did not give read as zero.
std::uint32_t OutDword(const std::uint8_t* out, std::size_t length, std::size_t offset) {
  std::uint8_t b[4] = {};
  for (std::size_t i = 0; i < 4; ++i)
    if (offset + i < length) b[i] = out[offset + i];
  return hwaccess::GetLe32(b);
}
std::uint16_t OutWord(const std::uint8_t* out, std::size_t length, std::size_t offset) {
  return std::uint16_t(OutDword(out, length, offset) & 0xFFFF);
}

}  // namespace

bool HasCpuBrandString(std::uint32_t extendedMaxEax) {
  return extendedMaxEax >= kCpuidBrandFirst + 2;
}

std::string CpuBrandBytes(std::uint32_t extendedMaxEax, const std::array<CpuidRegs, 3>& brand) {
  if (!HasCpuBrandString(extendedMaxEax)) return {};
  std::uint8_t bytes[48];
  for (std::size_t i = 0; i < 3; ++i) PutRegs(bytes + 16 * i, brand[i]);
  return TextOf(bytes, sizeof bytes);
}

std::string CpuNameText(std::uint32_t extendedMaxEax, const std::array<CpuidRegs, 3>& brand) {
  const std::string text = CpuBrandBytes(extendedMaxEax, brand);
  if (text.empty()) return "N/A";
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string CpuVendorText(const CpuidRegs& leaf0) {
  std::uint8_t bytes[12];
  hwaccess::PutLe32(bytes, leaf0.ebx);
  hwaccess::PutLe32(bytes + 4, leaf0.edx);
  hwaccess::PutLe32(bytes + 8, leaf0.ecx);
  std::string text = TextOf(bytes, sizeof bytes);
  return text.empty() ? "N/A" : text;
}

std::string MemoryKbText(std::uint64_t bytes) {
  const unsigned long long kb = bytes / 1024;
  char text[64];
  if (kb <= 1000000)
    std::snprintf(text, sizeof text, "%llu,%03llu KB", kb / 1000, kb % 1000);
  else
    std::snprintf(text, sizeof text, "%llu,%03llu,%03llu KB", kb / 1000000, kb % 1000000 / 1000,
                  kb % 1000);
  return text;
}

std::array<std::uint8_t, 16> EscapeQueryRecord(std::uint32_t queryCode) {
  std::array<std::uint8_t, 16> record{};
  hwaccess::PutLe32(record.data(), 16);
  hwaccess::PutLe32(record.data() + 4, queryCode);
  return record;
}

std::array<std::uint8_t, kClockInfoBytes> ClockInfoOutputBuffer() {
  std::array<std::uint8_t, kClockInfoBytes> out{};
  hwaccess::PutLe32(out.data(), kClockInfoBytes);
  return out;
}

std::array<std::uint8_t, kDriverKeyBytes> DriverKeyOutputBuffer() {
  std::array<std::uint8_t, kDriverKeyBytes> out{};
  hwaccess::PutLe32(out.data(), kDriverKeyBytes);
  return out;
}

std::uint32_t MegabytesRoundedUp(std::uint64_t bytes) {
  return std::uint32_t((bytes + 0xFFFFF) / 0x100000);
}

VideoFacts ParseClockInfo(int escapeResult, const std::uint8_t* output, std::size_t outputLength) {
  VideoFacts facts;
  if (escapeResult != 0 || output == nullptr) return facts;
  const std::uint32_t flags = OutDword(output, outputLength, 4);
  const std::uint64_t memory =
      std::uint64_t(OutDword(output, outputLength, 20)) + OutDword(output, outputLength, 40);
  facts.videoMemoryMb = MegabytesRoundedUp(memory);
  facts.memoryClockMhz = (flags & 0x100) ? OutWord(output, outputLength, 50)
                                         : OutWord(output, outputLength, 34) / 100u;
  facts.engineClockMhz =
      (flags & 0x80) ? OutWord(output, outputLength, 48) : OutWord(output, outputLength, 32) / 100u;
  return facts;
}

VideoTexts VideoFactTexts(const VideoFacts& facts, int oemMode, int showVideoMemorySize) {
  VideoTexts texts{"N/A", "N/A", "N/A"};
  if (facts.engineClockMhz == 0 || facts.memoryClockMhz == 0 || facts.freeVideoMemoryMb == 0)
    return texts;
  char text[32];
  if ((oemMode != 1 && oemMode != 2) || showVideoMemorySize != 0) {
    std::snprintf(text, sizeof text, "%u MB", facts.videoMemoryMb);
    texts.videoMemory = text;
  }
  std::snprintf(text, sizeof text, "%u MHz", facts.memoryClockMhz);
  texts.memoryClock = text;
  std::snprintf(text, sizeof text, "%u MHz", facts.engineClockMhz);
  texts.engineClock = text;
  return texts;
}

std::string DriverKeyPath(int escapeResult, const std::uint8_t* output, std::size_t outputLength) {
  if ((escapeResult & 0xFFFF) != 0 || output == nullptr) return {};
  if (outputLength > kDriverKeyBytes) outputLength = kDriverKeyBytes;
  if (outputLength <= 4) return {};
  // The text ends at its zero, at the end of what was given, and in any case before the
  // buffer's last byte, which the caller's terminator occupies.
  const std::size_t room = (outputLength < kDriverKeyBytes ? outputLength : kDriverKeyBytes - 1);
  return TextOf(output + 4, room - 4);
}

}  // namespace gui
