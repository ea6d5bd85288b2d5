#include "flash/backends/allowed_sku.h"

#include "flash/backends/gen_spi.h"
#include "flash/flash_context.h"

namespace flash {

const std::array<AllowedSkuRow, kAllowedSkuRows> AllowedSkuTable = {{
    {0x7310, 0x00, 0x00, 40, 0},
    {0x7312, 0x00, 0x00, 36, 0},
    {0x731F, 0xC1, 0xC0, 40, 0},
    {0x731F, 0xC4, 0xC0, 36, 0},
    {0x731F, 0xCA, 0xC8, 36, 0},
    {0x731F, 0xCB, 0xC9, 32, 0},
    {0x731F, 0xC3, 0xC0, 36, 0},
    {0x731F, 0xC2, 0xC0, 36, 0},
    {0x7340, 0xC1, 0x41, 22, 1},
    {0x7340, 0xC3, 0x41, 22, 15},
    {0x7340, 0xC5, 0x41, 22, 1},
    {0x7340, 0xC7, 0x41, 22, 1},
    {0x7340, 0xCF, 0x41, 22, 15},
    {0x7341, 0x00, 0x00, 22, 1},
    {0x7347, 0x00, 0x00, 22, 1},
    {0x734F, 0x00, 0x00, 22, 15},
    {0x7360, 0xC1, 0xC1, 40, 0},
    {0x7360, 0xC3, 0xC3, 40, 0},
}};

namespace {

constexpr uint8_t kFuseAllChannels = 15;
constexpr uint16_t kSelfCheckedDevice = 0x7360;

// A set bit in the low bits of the combined array configuration marks a disabled CU pair.
uint32_t CountCus(const CuRegisters& regs, CFlash& ctx, uint32_t engines, uint32_t bits) {
  if (!regs.Present()) return 0;
  uint32_t saved = ctx.ReadRegister(regs.seIndex);
  uint32_t count = 0;
  for (uint32_t se = 0; se < engines; ++se) {
    for (uint32_t sh = 0; sh < 2; ++sh) {
      ctx.WriteRegister(regs.seIndex, 0x40000000 + (se << 16) + (sh << 8));
      uint32_t a = ctx.ReadRegister(regs.saConfigA);
      uint32_t b = ctx.ReadRegister(regs.saConfigB);
      uint32_t m = ((a >> 16) | (b >> 16)) & ((1u << bits) - 1);
      for (uint32_t i = 0; i < bits; ++i)
        if ((m & (1u << i)) == 0) count += 2;
    }
  }
  ctx.WriteRegister(regs.seIndex, saved);
  return count;
}

}  // namespace

uint32_t CountCusTwoEngines(const CuRegisters& regs, CFlash& ctx) {
  return CountCus(regs, ctx, 2, 5);
}

uint32_t CountCusOneEngine(const CuRegisters& regs, CFlash& ctx) {
  return CountCus(regs, ctx, 1, 6);
}

bool CheckAllowedSku(const CGenSPI& engine, CFlash& ctx) {
  return CheckAllowedSku(engine.Registers().cu, ctx);
}

bool CheckAllowedSku(const CuRegisters& regs, CFlash& ctx) {
  const bool blank = ctx.romHasImage == 0;
  const uint8_t imageRev = ctx.boardSku[0];
  const AllowedSkuRow* found = nullptr;
  for (const AllowedSkuRow& row : AllowedSkuTable) {
    uint32_t id = ctx.deviceId;
    uint32_t rev = ctx.revisionId;
    DebugPrintf(ctx, 1, "DID as read from board = %X, RID = %X\n", id, rev);
    if (blank) {
      id |= ctx.boardId;
      rev |= imageRev;
      DebugPrintf(ctx, 1,
                  "BLANK ROM, Device details as read from ROM ORed with Vbios img Romstrap id, "
                  "finalDevid = %X, finalRevid = %X\n",
                  id, rev);
    }
    // On a blank ROM the image's own device ID must be the board's: ORing in the ID of another
    // device could otherwise land on an allowed row of a different chip.
    bool sameDevice = !blank || ctx.boardId == ctx.deviceId;
    if (sameDevice && row.deviceId == id && row.revisionId == rev) {
      DebugPrintf(ctx, 1, "Device is found in the list of allowed SKU's\n");
      found = &row;
      break;
    }
  }
  if (!found) {
    DebugPrintf(ctx, 1, "Device not found in the list of allowed SKU's.. returning...........\n");
    return false;
  }

  if (!blank) {
    uint32_t v = ctx.ReadRegister(kRomStrap0Reg);
    DebugPrintf(ctx, 1, "non blank rom, existing_rom_strap  mmnbif_gpu_RCC_DEV0_EPF0_STRAP0 = %X\n",
                v);
    uint32_t strapDid = v & 0xFFFF;
    uint32_t strapRid = ((v >> 16) & 0xF) << 4 | ((v >> 20) & 0xF);
    DebugPrintf(
        ctx, 1,
        "non blank rom, board ROMStrap id DID rom_strap_did =  %X, RID rom_strap_rid = %X\n",
        strapDid, strapRid);
    DebugPrintf(ctx, 1,
                "non blank rom, VBIOS img romstrap id DID osd->biosFileInfo.deviceid = %X, RID "
                "osd->biosFileInfo.revid = %X\n",
                ctx.boardId, imageRev);
    if (strapDid == ctx.boardId && strapRid == imageRev) {
      DebugPrintf(ctx, 1, "Non Blank ROM, Rom strap did/rid matched\n");
      return true;
    }
    DebugPrintf(ctx, 1, "Non Blank ROM, Rom strap did/rid mismatch\n");
    return false;
  }

  if (ctx.boardId == kSelfCheckedDevice && (imageRev == 0xC1 || imageRev == 0xC3)) return true;

  if (found->fusedRevisionId != ctx.revisionId) {
    DebugPrintf(ctx, 1,
                "BLANK ROM, fused revision id expected = %X not equal to the device actual fused "
                "revision id = %X\n",
                found->fusedRevisionId, ctx.revisionId);
    return false;
  }

  DebugPrintf(ctx, 1, "BLANK ROM, Performing CU count check.....\n");
  uint32_t cus = ctx.asicClass == 24 ? CountCusTwoEngines(regs, ctx) : CountCusOneEngine(regs, ctx);
  DebugPrintf(ctx, 1, "BLANK ROM, actual cu_count = %d, expected cu_count = %d\n", cus,
              found->cuCount);
  if (cus != found->cuCount) {
    DebugPrintf(ctx, 1, "BLANK ROM, CU count mismatch.. returning...............\n");
    return false;
  }

  DebugPrintf(ctx, 1, "BLANK ROM, Performing Memory channel disable check.....\n");
  if (found->memoryChannels == kFuseAllChannels) {
    uint32_t fuse = ctx.ReadRegister(kMemChanDisFuseReg);
    if (fuse != kFuseAllChannels) {
      DebugPrintf(ctx, 1,
                  "BLANK ROM, UMC3_FUSE_MemChanDis fuse value = %X not equal to "
                  "0xf..returning....\n",
                  fuse);
      return false;
    }
  }
  return true;
}

}  // namespace flash
