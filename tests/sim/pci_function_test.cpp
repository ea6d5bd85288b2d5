#include "sim/pci_function.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/generic_devices.h"

namespace {

using sim::PciFunction;
namespace pci = sim::pci;

// A board-like function: 64-bit prefetchable BAR 0 (256 MiB), 32-bit BAR 2 (512 KiB),
// 128 KiB expansion ROM, two capabilities.
class Board : public PciFunction {
 public:
  Board() : PciFunction(0x1002, 0x6810, 0x030000, 0x81) {
    DefineBar(0, 0x10000000, true, true);
    DefineBar(2, 0x80000);
    DefineRom(0x20000);
    const std::vector<uint8_t> pm(6, 0), pcie(0x3A, 0);
    AddCapability(0x01, pm);
    pcieAt = AddCapability(0x10, pcie);
    SetWritable(uint16_t(pcieAt + 0x10), 2, 0xFFFF);
  }
  uint32_t BarRead(int bar, uint64_t offset, unsigned) override {
    return uint32_t(bar << 24 | offset);
  }
  uint8_t pcieAt = 0;
};

TEST(PciFunction, BarsReadBackTheirSizeMaskAfterAllOnes) {
  Board b;
  struct Case {
    uint16_t offset;
    uint32_t sized;  // value read back after writing all ones
  } cases[] = {
      {0x10, 0xF000000C},  // 256 MiB, 64-bit, prefetchable
      {0x14, 0xFFFFFFFF},  // upper half of the 64-bit BAR
      {0x18, 0xFFF80000},  // 512 KiB, 32-bit
      {0x1C, 0x00000000},  // unimplemented
      {0x30, 0xFFFE0001},  // ROM: 128 KiB, enable bit writable
  };
  for (const Case& c : cases) {
    b.ConfigWrite(c.offset, 4, 0xFFFFFFFF);
    EXPECT_EQ(b.ConfigRead(c.offset, 4), c.sized) << std::hex << c.offset;
  }
  // An unaligned address keeps only the bits above the size.
  b.ConfigWrite(0x18, 4, 0xD0012345);
  EXPECT_EQ(b.ConfigRead(0x18, 4), 0xD0000000u);
  EXPECT_EQ(b.BarAddress(2), 0xD0000000u);
  b.ConfigWrite(0x10, 4, 0x20000000);
  b.ConfigWrite(0x14, 4, 0x00000001);
  EXPECT_EQ(b.BarAddress(0), 0x120000000ull);
}

TEST(PciFunction, DecodingFollowsCommandBitsAndTheRomEnable) {
  Board b;
  b.AssignBar(2, 0xD0000000);
  b.AssignBar(sim::kRomBar, 0xD0100000);
  EXPECT_FALSE(b.Decode(0xD0000010, 4)) << "memory space is off after reset";
  b.ConfigWrite(pci::kCommand, 2, pci::kCommandMemory);
  auto hit = b.Decode(0xD0000010, 4);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->bar, 2);
  EXPECT_EQ(hit->offset, 0x10u);
  EXPECT_FALSE(b.Decode(0xD007FFFE, 4)) << "an access that runs past the BAR's end";
  EXPECT_FALSE(b.Decode(0xD0100000, 1)) << "ROM decoding needs its enable bit";
  b.ConfigWrite(0x30, 1, 1);
  hit = b.Decode(0xD0100004, 1);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->bar, sim::kRomBar);
  EXPECT_EQ(hit->offset, 4u);
  b.ConfigWrite(pci::kCommand, 2, 0);
  EXPECT_FALSE(b.Decode(0xD0100004, 1)) << "the ROM also needs memory space on";
}

TEST(PciFunction, HeaderFieldsKeepTheirAccessRules) {
  Board b;
  b.ConfigWrite(0x00, 4, 0);
  EXPECT_EQ(b.ConfigRead(0x00, 4), 0x68101002u) << "identity is read-only";
  EXPECT_EQ(b.ConfigRead(0x08, 4), 0x03000081u);
  b.ConfigWrite(pci::kCommand, 2, 0xFFFF);
  EXPECT_EQ(b.ConfigRead(pci::kCommand, 2), 0x0547u);
  // Status: capability bit read-only, error bits write-1-to-clear.
  b.SetRaw(pci::kStatus, 2, 0x2010);
  b.ConfigWrite(pci::kStatus, 2, 0x0000);
  EXPECT_EQ(b.ConfigRead(pci::kStatus, 2), 0x2010u);
  b.ConfigWrite(pci::kStatus, 2, 0x2000);
  EXPECT_EQ(b.ConfigRead(pci::kStatus, 2), 0x0010u);
  // Capability list: 0x34 -> 0x40 (id 1) -> 0x48 (id 0x10) -> end.
  EXPECT_EQ(b.ConfigRead(pci::kCapabilityPointer, 1), 0x40u);
  EXPECT_EQ(b.ConfigRead(0x40, 2), 0x4801u);
  EXPECT_EQ(b.pcieAt, 0x48);
  EXPECT_EQ(b.ConfigRead(0x48, 2), 0x0010u);
  b.ConfigWrite(0x58, 2, 0xBEEF);  // the writable register inside the capability
  EXPECT_EQ(b.ConfigRead(0x58, 2), 0xBEEFu);
  b.ConfigWrite(0x5A, 2, 0xBEEF);
  EXPECT_EQ(b.ConfigRead(0x5A, 2), 0u);
  EXPECT_EQ(b.ConfigRead(0xFFE, 4), 0xFFFF0000u) << "bytes past the 4 KiB end read as ones";
}

TEST(PciFunction, BridgeHeaderCarriesBusNumbersAndVgaEnable) {
  sim::PciBridge bridge(0x1234, 0x0C01, 2, 3, true);
  EXPECT_EQ(bridge.ConfigRead(0x0E, 1) & 0x7F, 1u);
  EXPECT_EQ(bridge.ConfigRead(0x08, 4) >> 8, 0x060400u);
  EXPECT_EQ(bridge.ConfigRead(0x18, 4), 0x00030200u);
  EXPECT_EQ(bridge.ConfigRead(0x3C, 4) >> 16 & 0x08, 0x08u);
  bridge.ConfigWrite(0x3E, 2, 0);
  EXPECT_EQ(bridge.ConfigRead(0x3E, 2), 0u);
  bridge.ConfigWrite(0x19, 1, 5);
  EXPECT_EQ(bridge.ConfigRead(0x19, 1), 5u);
}

}  // namespace
