#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "flash/backends/allowed_sku.h"
#include "sim/spi/smu_mailbox.h"
#include "support/spi_rig.h"

namespace {

using spitest::RegAccess;

constexpr flash::CuRegisters kCuRegs{0x30800, 0x89BC, 0x89C0};

struct SkuCase {
  const char* name;
  uint32_t asicClass;
  uint16_t deviceId;
  uint8_t revisionId;
  bool romHasImage;
  uint16_t imageId;
  uint8_t imageRev;
  uint32_t strap;
  uint32_t disabledPairs;  // bits of array 0 of engine 0; every other array all on
  uint32_t fuse;
  bool allowed;
  std::vector<std::string> lines;     // must appear
  std::vector<std::string> notLines;  // must not appear
};

class AllowedSkuTest : public testing::Test {
 protected:
  AllowedSkuTest() {
    rig.Attach(shaders);
    rig.ctx.debugLevel = 1;
    rig.ctx.debugPath.clear();  // debug lines to standard output
  }
  std::string Run(const flash::CuRegisters& regs, bool* result) {
    testing::internal::CaptureStdout();
    *result = flash::CheckAllowedSku(regs, rig.ctx);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  spitest::SpiRig rig;
  sim::ShaderArrayConfig shaders;
};

TEST_F(AllowedSkuTest, Cases) {
  const std::string kStrapMatch = "Non Blank ROM, Rom strap did/rid matched\n";
  const std::string kNotFound = "Device not found in the list of allowed SKU's.. returning";
  const std::string kCuLine = "BLANK ROM, Performing CU count check.....\n";
  const std::string kMemLine = "BLANK ROM, Performing Memory channel disable check.....\n";
  const SkuCase cases[] = {
      {"image, strap matches the image",
       24,
       0x731F,
       0xC1,
       true,
       0x731F,
       0xC1,
       0x731F | 0xC << 16 | 0x1 << 20,
       0,
       0,
       true,
       {"non blank rom, board ROMStrap id DID rom_strap_did =  731F, RID rom_strap_rid = C1\n",
        kStrapMatch},
       {kCuLine}},
      {"image, strap revision differs",
       24,
       0x731F,
       0xC1,
       true,
       0x731F,
       0xC4,
       0x731F | 0xC << 16 | 0x1 << 20,
       0,
       0,
       false,
       {"Non Blank ROM, Rom strap did/rid mismatch\n"},
       {}},
      {"blank, 40 CUs on two engines",
       24,
       0x731F,
       0xC0,
       false,
       0x731F,
       0xC1,
       0,
       0,
       0,
       true,
       {"finalDevid = 731F, finalRevid = C1\n",
        "BLANK ROM, actual cu_count = 40, expected cu_count = 40\n", kMemLine},
       {}},
      {"blank, image IDs as after Init",
       24,
       0x731F,
       0xC0,
       false,
       0xFFFF,
       0xFF,
       0,
       0,
       0,
       false,
       {kNotFound},
       {kCuLine}},
      {"blank, image for 0x7360 on its board",
       26,
       0x7360,
       0xC1,
       false,
       0x7360,
       0xC3,
       0,
       0,
       0,
       true,
       {"Device is found in the list of allowed SKU's\n"},
       {kCuLine, "fused revision"}},
      // The ORed IDs of this board and that image land on a 0x7360 row: another chip's image.
      {"blank, image of another device",
       25,
       0x7340,
       0x41,
       false,
       0x7360,
       0xC3,
       0,
       0,
       0,
       false,
       {kNotFound},
       {}},
      {"blank, fused revision differs",
       24,
       0x731F,
       0xC1,
       false,
       0x731F,
       0xC1,
       0,
       0,
       0,
       false,
       {"BLANK ROM, fused revision id expected = C0 not equal to the device actual fused revision "
        "id = C1\n"},
       {kCuLine}},
      {"blank, CU count differs",
       25,
       0x7340,
       0x41,
       false,
       0x7340,
       0xC3,
       0,
       0,
       0xF,
       false,
       {"BLANK ROM, actual cu_count = 24, expected cu_count = 22\n",
        "BLANK ROM, CU count mismatch.. returning...............\n"},
       {kMemLine}},
      {"blank, memory channels all present",
       25,
       0x7340,
       0x41,
       false,
       0x7340,
       0xC3,
       0,
       1,
       0xF,
       true,
       {kMemLine},
       {"UMC3_FUSE_MemChanDis fuse value"}},
      {"blank, memory channel fused off",
       25,
       0x7340,
       0x41,
       false,
       0x7340,
       0xC3,
       0,
       1,
       0x7,
       false,
       {"BLANK ROM, UMC3_FUSE_MemChanDis fuse value = 7 not equal to 0xf..returning....\n"},
       {}},
  };
  for (const SkuCase& c : cases) {
    SCOPED_TRACE(c.name);
    rig.ctx.asicClass = c.asicClass;
    rig.ctx.deviceId = c.deviceId;
    rig.ctx.revisionId = c.revisionId;
    rig.ctx.romHasImage = c.romHasImage;
    rig.ctx.boardId = c.imageId;
    rig.ctx.boardSku[0] = c.imageRev;
    rig.Reg(flash::kRomStrap0Reg) = c.strap;
    rig.Reg(flash::kMemChanDisFuseReg) = c.fuse;
    shaders.SetDisabled(0, 0, c.disabledPairs, 0);
    rig.ClearLog();
    bool allowed = false;
    std::string out = Run(kCuRegs, &allowed);
    EXPECT_EQ(allowed, c.allowed);
    for (auto& l : c.lines) EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
    for (auto& l : c.notLines) EXPECT_EQ(out.find(l), std::string::npos) << l;
    // The CU count leaves the index register as it found it.
    EXPECT_EQ(shaders.IndexValue(), 0xE0000000u);
  }
}

TEST_F(AllowedSkuTest, RowSearchLogsEveryRowTried) {
  rig.ctx.deviceId = 0x1234;
  rig.ctx.romHasImage = 0;
  bool allowed = true;
  std::string out = Run(kCuRegs, &allowed);
  EXPECT_FALSE(allowed);
  size_t n = 0;
  for (size_t p = 0; (p = out.find('\n', p)) != std::string::npos; ++p) ++n;
  EXPECT_EQ(n, 2 * flash::kAllowedSkuRows + 1);
}

TEST_F(AllowedSkuTest, OneEngineCountReadsBothArrays) {
  // Bits 16 and 17 set, 18 to 21 clear, in both registers of both arrays.
  shaders.SetDisabled(0, 0, 0x3, 0x3);
  shaders.SetDisabled(0, 1, 0x3, 0x3);
  rig.ClearLog();
  EXPECT_EQ(flash::CountCusOneEngine(kCuRegs, rig.ctx), 16u);
  std::vector<RegAccess> writes;
  for (auto& a : rig.log)
    if (a.kind == RegAccess::kWrite) writes.push_back(a);
  EXPECT_EQ(writes, (std::vector<RegAccess>{{RegAccess::kWrite, 0x30800, 0x40000000},
                                            {RegAccess::kWrite, 0x30800, 0x40000100},
                                            {RegAccess::kWrite, 0x30800, 0xE0000000}}));
  EXPECT_EQ(flash::CountCusTwoEngines(kCuRegs, rig.ctx), 2u * (3 * 2) + 2u * (5 * 2));
}

TEST_F(AllowedSkuTest, EngineWithoutCuRegistersTouchesNone) {
  rig.ctx.asicClass = 26;
  rig.ctx.deviceId = 0x7360;
  rig.ctx.revisionId = 0xC1;
  rig.ctx.boardId = 0x7360;
  rig.ctx.boardSku[0] = 0x01;  // C1 | 01 is row 17, and no short cut: on to the CU count
  rig.ClearLog();
  bool allowed = true;
  std::string out = Run(flash::CuRegisters{}, &allowed);
  EXPECT_FALSE(allowed);
  EXPECT_NE(out.find("BLANK ROM, actual cu_count = 0, expected cu_count = 40\n"),
            std::string::npos);
  for (auto& a : rig.log) EXPECT_NE(a.kind, RegAccess::kWrite);
}

}  // namespace
