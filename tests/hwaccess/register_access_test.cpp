// Registers, PLL, configuration, ECAM, memory, delays and the client's lifetime, on a
// simulated PC.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "hwaccess/hwaccess.h"
#include "sim/machine.h"
#include "support/sim_session.h"

namespace {

using hwtest::SimSession;
using ::testing::ElementsAre;

// A function with one 256 KiB memory BAR of plain storage at 0xD0000000.
const char kRegisterMachine[] = R"({
  "devices": [{"kind": "endpoint", "vendor": "0x1002", "class": "0x030000",
               "bars": [{"index": 0, "size": "0x40000"}],
               "bar_address": {"0": "0xD0000000"}}]
})";

TEST(Pll, ReadSavesIndexSelectsReadsAndRestores) {
  SimSession s(kRegisterMachine);
  ASSERT_TRUE(s.opened());
  s.machine().MemoryWrite(0xD0000008, 4, 0x00001234);
  s.machine().MemoryWrite(0xD000000C, 4, 0xCAFEF00D);
  SetMmioBase(0xD0000000);
  s.ClearLog();

  EXPECT_EQ(ReadPll(13), 0xCAFEF00Du);
  EXPECT_THAT(s.BusRequests(), ElementsAre("R 0xd0000008/4", "W 0xd0000008/1=0xd", "R 0xd000000c/4",
                                           "W 0xd0000008/4=0x1234"));
  EXPECT_EQ(s.machine().MemoryRead(0xD0000008, 4), 0x1234u);
}

TEST(Pll, WriteLeavesTheIndexSelected) {
  SimSession s(kRegisterMachine);
  SetMmioBase(0xD0000000);
  s.ClearLog();

  WritePll(30, 0x89ABCDEF);
  EXPECT_THAT(s.BusRequests(), ElementsAre("W 0xd0000008/1=0x1e", "W 0xd000000c/4=0x89abcdef"));
  EXPECT_EQ(s.machine().MemoryRead(0xD0000008, 1), 30u);
  EXPECT_EQ(s.machine().MemoryRead(0xD000000C, 4), 0x89ABCDEFu);
}

TEST(Mmio, NothingReachesLowMemoryWithoutABase) {
  SimSession s(kRegisterMachine);
  EXPECT_EQ(ReadPll(13), 0u);
  WritePll(30, 1);
  EXPECT_EQ(ReadMmioDword(0x100), 0u);
  EXPECT_EQ(MmioReadByte(0x100), 0u);
  WriteMmioDword(0x100, 1);
  WriteMmioByte(0x100, 1);
  EXPECT_TRUE(s.BusRequests().empty());
}

TEST(Mmio, RegistersAreLittleEndianAtBasePlusOffset) {
  SimSession s(kRegisterMachine);
  SetMmioBase(0xD0000000);
  WriteMmioDword(0x1000, 0x11223344);
  WriteMmioByte(0x1001, 0xAA);
  EXPECT_EQ(s.machine().MemoryRead(0xD0001000, 4), 0x1122AA44u);
  EXPECT_EQ(ReadMmioDword(0x1000), 0x1122AA44u);
  EXPECT_EQ(MmioReadByte(0x1003), 0x11u);
}

TEST(Ecam, AddressFromTheFullBaseWithTheRegisterMaskedTo12Bits) {
  struct Case {
    const char* ecam;
    uint64_t base;
    const char* expected;
  } cases[] = {
      {R"({"base": "0xE0000000"})", 0xE0000000, "W 0xe0108004/4=0xaabbccdd"},
      // Above 4 GiB: the high half of the base must survive.
      {R"({"base": "0x1000000000"})", 0x1000000000, "W 0x1000108004/4=0xaabbccdd"},
  };
  for (const Case& c : cases) {
    SimSession s(std::string(R"({"ecam": )") + c.ecam + "}");
    ASSERT_EQ(GetEcamBase(), c.base);
    EXPECT_EQ(EcamWriteDword(1, 0x08, 0x1004, 0xAABBCCDD), 1);
    EXPECT_THAT(s.BusRequests(), ElementsAre(c.expected));
  }
}

TEST(Ecam, WritesOfEachWidthReachTheFunction) {
  SimSession s(kRegisterMachine);  // the endpoint sits at 01:00.0
  EXPECT_EQ(EcamWriteWord(1, 0x00, 0x3C, 0xA5A5), 1);
  EXPECT_EQ(EcamWriteByte(1, 0x00, 0x0C, 0x10), 1);
  EXPECT_EQ(s.machine().ConfigRead({1, 0, 0}, 0x3C, 1), 0xA5u);  // interrupt line is writable
  EXPECT_THAT(s.BusRequests(), ElementsAre("W 0xe010003c/2=0xa5a5", "W 0xe010000c/1=0x10"));
}

TEST(Ecam, RefusedWithoutABase) {
  SimSession s(R"({"ecam": false})");
  EXPECT_EQ(GetEcamBase(), 0u);
  EXPECT_EQ(EcamWriteDword(1, 0x08, 0x1004, 1), 0);
  EXPECT_EQ(EcamWriteByte(0, 0, 0, 1), 0);
  EXPECT_TRUE(s.BusRequests().empty());
}

TEST(PciConfig, DevfnSplitsIntoDeviceAndFunction) {
  SimSession s("{}");
  uint8_t v = 0x55;
  EXPECT_EQ(PciConfigReadByte(0, 0x0A, 0x0B, &v), 1);
  EXPECT_EQ(v, 0xFF);  // nothing at 00:01.2
  EXPECT_EQ(PciConfigWriteWord(0, 0x0A, 0x68, 0x1234), 1);
  EXPECT_THAT(s.BusRequests(), ElementsAre("CR 0x0:1.2+0xb/1", "CW 0x0:1.2+0x68/2"));
}

TEST(PciConfig, FailedReadGivesZeroButReportsOne) {
  SimSession s(kRegisterMachine);
  s.machine().FailEvery(sim::request::kConfigRead);
  uint32_t v = 0x55;
  EXPECT_EQ(PciConfigReadDword(1, 0, 0, &v), 1);
  EXPECT_EQ(v, 0u);
}

// Whatever the driver answers, the functions report success; only values read show a failure.
TEST(Failures, ReadsGiveZeroAndEveryFunctionStillReportsOne) {
  SimSession s(kRegisterMachine);
  SetMmioBase(0xD0000000);
  s.machine().MemoryWrite(0xD0000010, 4, 0x11223344);
  for (uint32_t code :
       {sim::request::kPortRead, sim::request::kMemoryRead, sim::request::kMemoryWrite,
        sim::request::kConfigWrite, sim::request::kMap}) {
    s.machine().FailEvery(code);
  }
  EXPECT_EQ(IoPortRead(0x3B4), 0u);
  EXPECT_EQ(MapPhysicalMemory(0xD0000000, 0x1000), 0u);
  EXPECT_EQ(MapPhysicalRange(0xD0000000, 0x1000), 0u);
  EXPECT_EQ(ReadMmioDword(0x10), 0u);
  EXPECT_EQ(MmioReadByte(0x10), 0u);
  EXPECT_EQ(ReadPll(13), 0u);
  uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(ReadPhysicalBlock(0xD0000010, 4, b), 1);
  EXPECT_EQ(b[0], 1) << "a failed read leaves the destination as it was";
  EXPECT_EQ(WritePhysical(0xD0000010, 4, b), 1);
  EXPECT_EQ(WritePhysicalBlock(0xD0000010, 4, b), 1);
  EXPECT_EQ(EcamWriteDword(1, 0, 0x3C, 0x55), 0) << "a refused write is not reported as made";
  EXPECT_EQ(PciConfigWriteWord(1, 0, 0x3C, 0x55), 1);
  EXPECT_EQ(s.machine().MemoryRead(0xD0000010, 4), 0x11223344u) << "no write got through";
  EXPECT_EQ(s.machine().ConfigRead({1, 0, 0}, 0x3C, 1), 0u);
}

TEST(PciConfig, BlockReadSettlesAfterEveryByte) {
  SimSession s(kRegisterMachine);
  uint8_t header[8] = {};
  uint64_t settles = s.machine().PortReads(0x3B4);
  EXPECT_EQ(ReadPciConfigBlock(1, 0, 0, 0, 8, header), 8u);
  EXPECT_EQ(s.machine().PortReads(0x3B4) - settles, 8u);
  EXPECT_EQ(header[0], 0x02);
  EXPECT_EQ(header[1], 0x10);
  EXPECT_EQ(header[2], s.machine().ConfigRead({1, 0, 0}, 2, 1));
}

TEST(Physical, BlocksOfAnyLengthRoundTrip) {
  SimSession s(kRegisterMachine);
  std::vector<uint8_t> out(600), in(600, 0);
  std::iota(out.begin(), out.end(), uint8_t(7));
  EXPECT_EQ(WritePhysicalBlock(0xD0000100, 600, out.data()), 1);
  EXPECT_EQ(ReadPhysicalBlock(0xD0000100, 600, in.data()), 1);
  EXPECT_EQ(in, out);
  EXPECT_EQ(s.machine().RequestCount(sim::request::kMemoryRead), 3u);
}

// What the driver sees of a long transfer: one request per 256-byte piece, each naming its own
// size, the address carrying into the high half at 4 GiB.
TEST(Physical, LongTransfersReachTheDriverInPieces) {
  SimSession s(R"({"memory": [{"base": "0xFFFFF000", "size": "0x2000"}]})");
  struct Piece {
    sim::AccessKind kind;
    uint64_t address;
    uint32_t width;
  };
  using K = sim::AccessKind;
  struct Case {
    const char* name;
    uint32_t address;
    bool write;
    std::vector<Piece> pieces;
  } cases[] = {
      {"600-byte read",
       0xFFFFF100,
       false,
       {{K::kMemoryRead, 0xFFFFF100, 256},
        {K::kMemoryRead, 0xFFFFF200, 256},
        {K::kMemoryRead, 0xFFFFF300, 88}}},
      {"600-byte write",
       0xFFFFF100,
       true,
       {{K::kMemoryWrite, 0xFFFFF100, 256},
        {K::kMemoryWrite, 0xFFFFF200, 256},
        {K::kMemoryWrite, 0xFFFFF300, 88}}},
      {"read across 4 GiB",
       0xFFFFFF80,
       false,
       {{K::kMemoryRead, 0xFFFFFF80, 256},
        {K::kMemoryRead, 0x100000080, 256},
        {K::kMemoryRead, 0x100000180, 88}}},
      {"write across 4 GiB",
       0xFFFFFF80,
       true,
       {{K::kMemoryWrite, 0xFFFFFF80, 256},
        {K::kMemoryWrite, 0x100000080, 256},
        {K::kMemoryWrite, 0x100000180, 88}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(600);
    std::iota(bytes.begin(), bytes.end(), uint8_t(c.write ? 3 : 0));
    if (!c.write) s.machine().MemoryWriteBlock(c.address, bytes.data(), bytes.size());
    s.ClearLog();
    std::vector<uint8_t> moved(600, 0xEE);
    if (c.write)
      EXPECT_EQ(WritePhysicalBlock(c.address, 600, bytes.data()), 1);
    else
      EXPECT_EQ(ReadPhysicalBlock(c.address, 600, moved.data()), 1);
    const auto& log = s.machine().Log().Entries();
    ASSERT_EQ(log.size(), c.pieces.size());
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].kind, c.pieces[i].kind) << i;
      EXPECT_EQ(log[i].address, c.pieces[i].address) << i;
      EXPECT_EQ(log[i].width, c.pieces[i].width) << i;
      EXPECT_TRUE(log[i].ok) << i;
    }
    if (c.write) s.machine().MemoryReadBlock(c.address, moved.data(), moved.size());
    EXPECT_EQ(moved, bytes);
  }
}

TEST(Delay, BusyWaitsOnTheCounterPastTheRequestedTime) {
  SimSession s("{}");
  for (uint32_t ms : {0u, 5u}) {
    uint64_t before = s.machine().Clock().NowNs();
    DelayMs(ms);
    uint64_t spent = s.machine().Clock().NowNs() - before;
    EXPECT_GT(spent, ms * 1000000ull);
    EXPECT_LT(spent, (ms + 1) * 1000000ull + 10000);
  }
  uint64_t reads = s.machine().PortReads(0xCFC);
  EXPECT_EQ(PortDelay(3), 3u);
  EXPECT_EQ(s.machine().PortReads(0xCFC) - reads, 3u);
}

TEST(Architecture, SixtyFourBitOnlyOnX64AndIa64) {
  struct Case {
    int arch;
    bool is64;
  } cases[] = {{9, true}, {6, true}, {0, false}, {12, false}};
  for (const Case& c : cases) {
    SimSession s(R"({"system": {"architecture": )" + std::to_string(c.arch) + "}}");
    EXPECT_EQ(IsSystem64Bit(), c.is64) << c.arch;
    // A 32-bit system maps through the 32-bit request form: the address loses its high half.
    EXPECT_NE(MapPhysicalRange(0x1000E0000ull, 16), 0u);
    auto maps = s.machine().Log().OfKind(sim::AccessKind::kMap);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].address, c.is64 ? 0x1000E0000ull : 0xE0000u) << c.arch;
  }
}

TEST(Lifetime, ReopenAfterCloseCreatesAFreshClient) {
  SimSession s(kRegisterMachine);
  ASSERT_TRUE(s.opened());
  CloseHardwareAccess();

  // Closed: nothing reaches the driver and everything reads as a failure.
  uint32_t v = 0x55;
  EXPECT_EQ(PciConfigReadDword(1, 0, 0, &v), 0);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(IoPortRead(0x3B4), 0u);
  EXPECT_EQ(MapPhysicalMemory(0xD0000000, 16), 0u);
  uint8_t b[4] = {};
  EXPECT_EQ(ReadPhysicalBlock(0xD0000000, 4, b), 0);
  EXPECT_TRUE(s.BusRequests().empty());

  ASSERT_EQ(OpenHardwareAccess(), 1);
  EXPECT_EQ(PciConfigReadDword(1, 0, 0, &v), 1);
  EXPECT_EQ(v & 0xFFFF, 0x1002u);
  EXPECT_EQ(GetEcamBase(), 0xE0000000u);

  // Opening again while open replaces the client; the old one's closing must not take the new
  // one's device with it.
  ASSERT_EQ(OpenHardwareAccess(), 1);
  v = 0;
  EXPECT_EQ(PciConfigReadDword(1, 0, 0, &v), 1);
  EXPECT_EQ(v & 0xFFFF, 0x1002u);
}

TEST(Lifetime, NoDriverNoAccess) {
  SimSession s(R"({"driver": {"present": false}})");
  EXPECT_FALSE(s.opened());
  EXPECT_EQ(IoPortRead(0x3B4), 0u);
  EXPECT_EQ(PortDelay(2), 2u);
  EXPECT_EQ(s.machine().PortReads(0xCFC), 0u);
}

}  // namespace
