// System group texts: CPU strings from register values, memory forms, the clock query's
// answer (short, refused, large) and the driver-key path's bounds.
#include "gui/system_facts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Four text bytes as the little-endian register CPUID returns them in.
constexpr uint32_t R(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

std::array<gui::CpuidRegs, 3> Brand(const std::string& text) {
  std::string padded = text;
  padded.resize(48, '\0');
  std::array<gui::CpuidRegs, 3> leaves{};
  for (size_t i = 0; i < 3; ++i) {
    uint32_t r[4];
    std::memcpy(r, padded.data() + 16 * i, 16);
    leaves[i] = {r[0], r[1], r[2], r[3]};
  }
  return leaves;
}

TEST(SystemFacts, CpuTexts) {
  EXPECT_EQ(gui::CpuVendorText({0, R("Genu"), R("ntel"), R("ineI")}), "GenuineIntel");
  EXPECT_EQ(gui::CpuVendorText({}), "N/A");

  const std::string full48 = "Zuq Core Processor 9000 @ 3.20GHz, 8 cores 16ths";  // 48 chars
  ASSERT_EQ(full48.size(), 48u);
  struct Case {
    uint32_t maxExtended;
    std::string brand;
    std::string expected;
  } cases[] = {
      {0x80000008, "   Zuq Core 9000", "Zuq Core 9000"},  // leading blanks skipped
      {0x80000004, "Zuq Core 9000", "Zuq Core 9000"},
      {0x80000003, "Zuq Core 9000", "N/A"},  // no brand leaves: the leaves are not read
      {0x80000008, "", "N/A"},
      {0x80000008, full48, full48},  // 48 bytes without a zero end at the 48th
  };
  for (const Case& c : cases)
    EXPECT_EQ(gui::CpuNameText(c.maxExtended, Brand(c.brand)), c.expected) << c.brand;
}

TEST(SystemFacts, MemoryForms) {
  struct Case {
    uint64_t kb;
    const char* expected;
  } cases[] = {
      {0, "0,000 KB"},
      {512, "0,512 KB"},
      {1000000, "1000,000 KB"},
      {1000001, "1,000,001 KB"},
      {16u * 1024 * 1024, "16,777,216 KB"},
      {uint64_t(6) * 1024 * 1024 * 1024, "6442,450,944 KB"},  // 6 TiB: no 32-bit wrap
  };
  for (const Case& c : cases) EXPECT_EQ(gui::MemoryKbText(c.kb * 1024), c.expected) << c.kb;
  EXPECT_EQ(gui::MemoryKbText(1023), "0,000 KB");  // whole KB only
}

TEST(SystemFacts, QueryRecords) {
  const auto record = gui::EscapeQueryRecord(gui::kQueryClockInfo);
  const uint8_t expected[16] = {16, 0, 0, 0, 0x03, 0x01, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(record.data(), expected, 16));
  const auto clock = gui::ClockInfoOutputBuffer();
  EXPECT_EQ(clock[0], 64);
  const auto key = gui::DriverKeyOutputBuffer();
  EXPECT_EQ(key[0], 0x08);  // 1288 = 0x508
  EXPECT_EQ(key[1], 0x05);
}

std::vector<uint8_t> ClockOutput(uint32_t flags, uint32_t mem1, uint32_t mem2, uint16_t sclk10k,
                                 uint16_t mclk10k, uint16_t sclkMhz, uint16_t mclkMhz) {
  std::vector<uint8_t> out(64, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  put32(0, 64);
  put32(4, flags);
  put32(20, mem1);
  put32(40, mem2);
  put16(32, sclk10k);
  put16(34, mclk10k);
  put16(48, sclkMhz);
  put16(50, mclkMhz);
  return out;
}

TEST(SystemFacts, ClockQueryAnswer) {
  constexpr uint32_t kMiB = 0x100000;
  struct Case {
    const char* name;
    int result;
    std::vector<uint8_t> out;
    size_t length;  // bytes the driver gave
    gui::VideoFacts expected;
  } cases[] = {
      {"10 kHz units", 0, ClockOutput(0, 256 * kMiB, 0, 50000, 60000, 0, 0), 64, {256, 600, 500}},
      {"MHz words by flags",
       0,
       ClockOutput(0x180, 256 * kMiB, 0, 1, 1, 850, 1200),
       64,
       {256, 1200, 850}},
      {"rounded up", 0, ClockOutput(0, kMiB + 1, 0, 100, 100, 0, 0), 64, {2, 1, 1}},
      // Two parts of 3 GiB: their sum does not fit 32 bits.
      {"summed in 64 bits",
       0,
       ClockOutput(0, 3u * 1024 * kMiB, 3u * 1024 * kMiB, 100, 100, 0, 0),
       64,
       {6144, 1, 1}},
      {"refused", 1, ClockOutput(0, 256 * kMiB, 0, 50000, 60000, 0, 0), 64, {}},
      // A short answer: bytes past what was given count as zero, not as what the buffer held.
      {"short answer",
       0,
       ClockOutput(0, 256 * kMiB, 512 * kMiB, 50000, 60000, 850, 1200),
       36,
       {256, 600, 500}},
  };
  for (const Case& c : cases) {
    const gui::VideoFacts f = gui::ParseClockInfo(c.result, c.out.data(), c.length);
    EXPECT_EQ(f.videoMemoryMb, c.expected.videoMemoryMb) << c.name;
    EXPECT_EQ(f.memoryClockMhz, c.expected.memoryClockMhz) << c.name;
    EXPECT_EQ(f.engineClockMhz, c.expected.engineClockMhz) << c.name;
    EXPECT_EQ(f.freeVideoMemoryMb, 0u) << c.name;
  }
  EXPECT_EQ(gui::MegabytesRoundedUp(0), 0u);
  EXPECT_EQ(gui::MegabytesRoundedUp(0x100000), 1u);
  EXPECT_EQ(gui::MegabytesRoundedUp(0x100001), 2u);
}

TEST(SystemFacts, VideoTexts) {
  const gui::VideoFacts known{256, 700, 500, 200};
  struct Case {
    const char* name;
    gui::VideoFacts facts;
    int oemMode, vmsize;
    gui::VideoTexts expected;
  } cases[] = {
      {"all known", known, 0, 0, {"256 MB", "700 MHz", "500 MHz"}},
      {"OEM hides size", known, 1, 0, {"N/A", "700 MHz", "500 MHz"}},
      {"OEM 2 with VMSIZE", known, 2, 1, {"256 MB", "700 MHz", "500 MHz"}},
      {"no free memory", {256, 700, 500, 0}, 0, 0, {"N/A", "N/A", "N/A"}},
      {"no memory clock", {256, 0, 500, 200}, 0, 0, {"N/A", "N/A", "N/A"}},
      {"nothing", {}, 0, 0, {"N/A", "N/A", "N/A"}},
  };
  for (const Case& c : cases) {
    const gui::VideoTexts t = gui::VideoFactTexts(c.facts, c.oemMode, c.vmsize);
    EXPECT_EQ(t.videoMemory, c.expected.videoMemory) << c.name;
    EXPECT_EQ(t.memoryClock, c.expected.memoryClock) << c.name;
    EXPECT_EQ(t.engineClock, c.expected.engineClock) << c.name;
  }
  EXPECT_FALSE(gui::WantsFreeVideoMemory({256, 700, 0, 0}));
  EXPECT_TRUE(gui::WantsFreeVideoMemory({0, 0, 1, 0}));
}

TEST(SystemFacts, DriverKeyPath) {
  auto out = gui::DriverKeyOutputBuffer();
  const char path[] = "System\\CurrentControlSet\\Control\\Video\\{ABC}\\0000";
  std::memcpy(out.data() + 4, path, sizeof path);
  EXPECT_EQ(gui::DriverKeyPath(0, out.data(), out.size()), path);
  EXPECT_EQ(gui::DriverKeyPath(0x10000, out.data(), out.size()), path);  // high half ignored
  EXPECT_EQ(gui::DriverKeyPath(1, out.data(), out.size()), "");
  EXPECT_EQ(gui::DriverKeyPath(0, out.data(), 4), "");

  // A driver that fills every byte without a zero: the text ends before the last byte.
  std::vector<uint8_t> full(gui::kDriverKeyBytes, 'A');
  EXPECT_EQ(gui::DriverKeyPath(0, full.data(), full.size()),
            std::string(gui::kDriverKeyBytes - 5, 'A'));
  // A shorter answer is read only as far as it goes.
  EXPECT_EQ(gui::DriverKeyPath(0, full.data(), 10), std::string(6, 'A'));
}

}  // namespace
