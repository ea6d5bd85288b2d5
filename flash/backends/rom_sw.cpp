#include "flash/backends/rom_sw.h"

#include <algorithm>

#include "flash/backends/smu_mailbox.h"
#include "flash/flash_context.h"

namespace flash {
namespace {

constexpr uint32_t kStatusLimitMs = 250;
constexpr uint32_t kRomCtlKeep = 0xF3FFFFFF;
constexpr uint32_t kBasePads = 0x80700;  // chip select, clock, data out, data in
constexpr uint32_t kPellamPads = 0x780;
// The chips whose data window moves for the last 40 bytes, and where it goes.
constexpr uint32_t kSplitStrapReg = 0x5564;
constexpr uint32_t kSplitThreshold = 0x10000000;
constexpr uint32_t kSplitFirstByte = 216;
constexpr uint32_t kSplitBase = 0xC0600110;

bool Pellamish(RomSwTransaction k) {
  return k == RomSwTransaction::kPellam || k == RomSwTransaction::kGpioPad;
}

// The ROM-enable hooks: all do nothing until the SMN engine installs its own.
std::array<RomEnableHook, 256>& HookTable() {
  static std::array<RomEnableHook, 256> table = [] {
    std::array<RomEnableHook, 256> t;
    t.fill([](CRomSwSpi&, CFlash&) {});
    return t;
  }();
  return table;
}

}  // namespace

RomEnableHook RomEnableHookFor(uint32_t hookIndex) {
  return HookTable()[hookIndex & 0xFF];
}

CRomSwSpi::CRomSwSpi(CFlash* owner) : CGenSPI(owner) {
  SetRegisterSet(0x1798, 0x17A0, 0x179C, 0x17A4, 0x1604, 0, 0x1618, 0x161C, 0x1620, 0x1624);
  readChunkLimit = writeChunkLimit = 256;
}

void CRomSwSpi::SetRegisterSet(uint32_t padMask, uint32_t padEn, uint32_t padA, uint32_t padY,
                               uint32_t romCtl, uint32_t romCtl2, uint32_t swCntl,
                               uint32_t swStatus, uint32_t swCommand, uint32_t swData0) {
  regs.padMask = padMask;
  regs.padEn = padEn;
  regs.padA = padA;
  regs.padY = padY;
  regs.romCtl = romCtl;
  regs.romCtl2 = romCtl2;
  regs.swCntl = swCntl;
  regs.swStatus = swStatus;
  regs.swCommand = swCommand;
  regs.swData[0] = swData0;
  RecomputeDataRegisters();
  pins[kPinChipSelect] = {padA, 19, 0};
  pins[kPinClock] = {padA, 10, 0};
  pins[kPinDataOut] = {padA, 9, 0};
  pins[kPinDataIn] = {padY, 8, 0};
}

void CRomSwSpi::RecomputeDataRegisters() {
  for (uint32_t i = 1; i < regs.swData.size(); ++i) regs.swData[i] = regs.swData[0] + i;
}

uint32_t CRomSwSpi::ReadCore(uint32_t reg) {
  return ctx->ReadRegister(reg);
}
void CRomSwSpi::WriteCore(uint32_t reg, uint32_t value) {
  ctx->WriteRegister(reg, value);
}

uint32_t CRomSwSpi::RunTransfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                                const uint8_t* out, uint32_t inLength, uint8_t* in, bool compare) {
  // The controller's command word holds four bytes and its data window 256; the data phase
  // goes one way.
  if (commandLength == 0 || commandLength > kMaxSpiCommandBytes || outLength > 256 ||
      inLength > 256 || (outLength != 0 && inLength != 0))
    return 0;
  // The later engines' sequence opens with its line, then falls back to the pins with "-swspi".
  if (kind_ == RomSwTransaction::kPellam)
    DebugPrintf(*ctx, 1, " Starting PellamSpi_Sequence Method  \n");
  if (kind_ != RomSwTransaction::kGpioPad && softwareSpi)
    return BitBangTransfer(commandLength, command, outLength, out, inLength, in, compare);
  return ControllerTransfer(commandLength, command, outLength, out, inLength, in, compare);
}

uint32_t CRomSwSpi::ControllerTransfer(uint32_t commandLength, const uint8_t* command,
                                       uint32_t outLength, const uint8_t* out, uint32_t inLength,
                                       uint8_t* in, bool compare) {
  const bool pellam = Pellamish(kind_);
  const bool gpiopad = kind_ == RomSwTransaction::kGpioPad;
  if (kind_ != RomSwTransaction::kBase) {
    RecomputeDataRegisters();
    RomEnableHookFor(hookIndex)(*this, *ctx);
  }

  const uint32_t pads = pellam ? kPellamPads : kBasePads;
  uint32_t mask = ctx->ReadRegister(regs.padMask);
  uint32_t en = ctx->ReadRegister(regs.padEn);
  uint32_t a = ctx->ReadRegister(regs.padA);
  if (pellam)
    DebugPrintf(*ctx, 1,
                "  gpiopad_mask_restore = %08x, gpiopad_en_restore = = %08x, gpiopad_a_restore = "
                "%08x\n",
                mask, en, a);
  ctx->WriteRegister(regs.padMask, mask & ~pads);
  ctx->WriteRegister(regs.padEn, en & ~pads);
  ctx->WriteRegister(regs.padA, a & ~pads);
  if (pellam)
    DebugPrintf(*ctx, 1,
                "  After writing _gpiopad_mask = %08x, _gpiopad_en = = %08x, _gpiopad_a = %08x\n",
                mask & ~pads, en & ~pads, a & ~pads);

  uint32_t romCtl = ReadCore(regs.romCtl);
  if (pellam) DebugPrintf(*ctx, 1, " Before writing _page_mirror_cntl read = %08x\n", romCtl);
  WriteCore(regs.romCtl, (romCtl & kRomCtlKeep) | (pellam ? 0x6000000u : 0x4000000u));
  uint32_t readBack = ReadCore(regs.romCtl);
  if (pellam) DebugPrintf(*ctx, 1, " After writing _page_mirror_cntl read = %08x\n", readBack);
  uint32_t romCtl2 = 0;
  if (gpiopad) {
    romCtl2 = ReadCore(regs.romCtl2);
    DebugPrintf(*ctx, 1, "  _rom_cntl before read mode and override set %08x\n", romCtl2);
    WriteCore(regs.romCtl2, (romCtl2 & ~7u) | 8);
    DebugPrintf(*ctx, 1, "  _rom_cntl after read mode and override set %08x\n",
                ReadCore(regs.romCtl2));
  }

  uint32_t result = 0;
  WriteCore(regs.swStatus, 0);
  uint32_t status = ReadCore(regs.swStatus);
  if (status != 0) {
    DebugPrintf(*ctx, 1, "  ROM_SW_STATUS not cleared %08x\n", status);
  } else {
    if (pellam) DebugPrintf(*ctx, 1, "  ROM_SW_STATUS is cleared %08x\n", status);
    uint8_t c[4] = {};
    std::copy(command, command + commandLength, c);
    uint32_t word =
        uint32_t(c[0]) | uint32_t(c[1]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 8;
    WriteCore(regs.swCommand, word);
    if (pellam) DebugPrintf(*ctx, 1, "  _rom_sw_command value set is: %08x\n", word);
    if (gpiopad) DebugPrintf(*ctx, 1, "  ndout = %d\n", outLength);
    for (uint32_t i = 0; i < outLength; i += 4) {
      uint32_t w = 0;
      for (uint32_t k = 0; k < 4; ++k)
        if (i + k < outLength) w |= uint32_t(out[i + k]) << (24 - 8 * k);
      if (gpiopad) {
        DebugPrintf(*ctx, 1, "  data for ndout = %08x\n", w);
        DebugPrintf(*ctx, 1, "  value to be written to rom_sw_data[%d] = %08x\n", i, w);
      }
      WriteCore(regs.swData[i], w);
    }
    ReadCore(regs.swCntl);
    const uint32_t readBit = gpiopad ? 0x80000 : 0x40000;
    uint32_t cntl = inLength ? (inLength | (commandLength - 1) << 16 | readBit)
                             : (outLength | (commandLength - 1) << 16);
    if (pellam) {
      DebugPrintf(*ctx, 1, " ndin = %d, ncmd = %d \n", inLength, commandLength);
      DebugPrintf(*ctx, 1, "  _rom_sw_cntl value set is: %08x\n", cntl);
    }
    WriteCore(regs.swCntl, cntl);

    uint32_t start = ctx->GetTimeMs();
    for (;;) {
      status = ReadCore(regs.swStatus);
      if (status != 0 || ctx->GetTimeMs() - start > kStatusLimitMs) break;
    }
    if (status == 0 && pellam)
      DebugPrintf(*ctx, 1, " PELLAM spi - read rom controller status timeout \n");
    WriteCore(regs.swStatus, 0);

    if (status != 0) {
      result = commandLength + outLength;
      uint32_t w = 0;
      for (uint32_t i = 0; i < inLength; ++i) {
        if (i % 4 == 0) {
          w = ReadCore(regs.swData[i]);
          if (pellam) DebugPrintf(*ctx, 1, "  _rom_sw_data value set is: %08x\n", w);
        }
        uint8_t b = uint8_t(w >> (8 * (i % 4)));
        if (compare) {
          if (b != in[i]) break;
        } else {
          in[i] = b;
        }
        ++result;
      }
    } else if (pellam) {
      DebugPrintf(*ctx, 1, "  ROM_SW_STATUS = %08x breaking from sequence method\n", status);
    } else {
      DebugPrintf(*ctx, 1, "  ROM_SW_STATUS = %08x\n", status);
    }
  }

  WriteCore(regs.romCtl, romCtl);
  ctx->WriteRegister(regs.padA, a);
  ctx->WriteRegister(regs.padMask, mask);
  ctx->WriteRegister(regs.padEn, en);
  ReadCore(regs.romCtl);
  if (gpiopad) WriteCore(regs.romCtl2, romCtl2);
  if (kind_ == RomSwTransaction::kPellam)
    DebugPrintf(*ctx, 1, " Exiting PellamSpi_Sequence Method  \n");
  return result;
}

uint64_t CRomSwSpi::ReadArray(uint64_t address, uint64_t length, uint8_t* buffer, bool compare) {
  if (noAperture) return SpiReadArray(address, length, buffer, compare);
  // Only what the ROM window shows can be read through it.
  uint64_t span = ctx->RomWindowBytes();
  length = address < span ? std::min(length, span - address) : 0;
  uint32_t mask = ctx->ReadRegister(regs.padMask);
  uint32_t en = ctx->ReadRegister(regs.padEn);
  uint32_t a = ctx->ReadRegister(regs.padA);
  ctx->WriteRegister(regs.padMask, mask & ~kBasePads);
  ctx->WriteRegister(regs.padEn, en & ~kBasePads);
  ctx->WriteRegister(regs.padA, a & ~kBasePads);
  ctx->ReadRegister(regs.padEn);
  uint64_t count = 0;
  if (compare) {
    for (; count < length; ++count) {
      uint8_t b = ctx->ReadRomByte(address + count);
      if (b != buffer[count]) {
        DebugPrintf(*ctx, 1, "Rom[%08X] = %02X, Expected = %02X\n", uint32_t(address + count), b,
                    buffer[count]);
        break;
      }
    }
  } else {
    count = ctx->ReadRomBlock(address, length, buffer);
  }
  ctx->WriteRegister(regs.padA, a);
  ctx->WriteRegister(regs.padMask, mask);
  ctx->WriteRegister(regs.padEn, en);
  ctx->ReadRegister(regs.padEn);
  return count;
}

// --- SMN ---

namespace {

constexpr uint32_t kRomCtl2RomEnable = 1u << 1;

void SetRomEnable(CRomSwSpi& e, CFlash& ctx) {
  uint32_t reg = e.Registers().romCtl2;
  WriteIndirect(ctx, reg, ReadIndirect(ctx, reg) | kRomCtl2RomEnable);
}

void ClearRomEnableOnSplitChips(CRomSwSpi& e, CFlash& ctx) {
  if (ctx.ReadRegister(kSplitStrapReg) <= 0x0FFFFFFF) return;
  uint32_t reg = e.Registers().romCtl2;
  WriteIndirect(ctx, reg, ReadIndirect(ctx, reg) & ~kRomCtl2RomEnable);
}

}  // namespace

CSmnSpi::CSmnSpi(CFlash* owner) : CRomSwSpi(owner) {
  SetRegisterSet(0x608, 0x60C, 0x610, 0x614, 0xC0600004, 0xC0600000, 0xC060001C, 0xC0600020,
                 0xC0600024, 0xC0600028);
  SetKind(RomSwTransaction::kSmn);
  auto& table = HookTable();
  for (uint32_t i : {14, 16, 17, 18, 19, 20}) table[i] = SetRomEnable;
  table[13] = ClearRomEnableOnSplitChips;
}

void CSmnSpi::RecomputeDataRegisters() {
  CRomSwSpi::RecomputeDataRegisters();
  if (hookIndex != 13 || !ctx || ctx->ReadRegister(kSplitStrapReg) < kSplitThreshold) return;
  for (uint32_t i = kSplitFirstByte; i < regs.swData.size(); ++i)
    regs.swData[i] = kSplitBase + (i - kSplitFirstByte);
}

uint32_t CSmnSpi::ReadCore(uint32_t reg) {
  return ReadIndirect(*ctx, reg);
}
void CSmnSpi::WriteCore(uint32_t reg, uint32_t value) {
  WriteIndirect(*ctx, reg, value);
}

// --- later generation ---

CPellamSpi::CPellamSpi(CFlash* owner, int set) : CRomSwSpi(owner) {
  switch (set) {
    case 1:
      SetRegisterSet(0x5A1BC, 0x5A1C8, 0x5A1C0, 0x5A1CC, 0x5A094, 0x5A090, 0x5A0AC, 0x5A0B0,
                     0x5A0B4, 0x5A0B8);
      break;
    case 2:
      SetRegisterSet(0x5A1DC, 0x5A1E8, 0x5A1E0, 0x5A1EC, 0x5A0B4, 0x5A0B0, 0x5A0CC, 0x5A0D0,
                     0x5A0D4, 0x5A0D8);
      break;
    default:
      SetRegisterSet(0x5A504, 0x5A510, 0x5A508, 0x5A514, 0x5A384, 0x5A380, 0x5A39C, 0x5A3A0,
                     0x5A3A4, 0x5A3A8);
      break;
  }
  SetKind(RomSwTransaction::kPellam);
}

CPellamGfxOffSpi::CPellamGfxOffSpi(CFlash* owner) : CPellamSpi(owner, 2) {}

bool CPellamGfxOffSpi::StatusHook(CFlash& ctx, const TableWord*) {
  return DisallowGfxOff(*this, ctx);
}

bool CPellamGfxOffSpi::CloseHook(CFlash& ctx) {
  return AllowGfxOff(*this, ctx);
}

CPellamSkuSpi::CPellamSkuSpi(CFlash* owner, bool withCuRegisters) : CPellamSpi(owner, 3) {
  if (withCuRegisters) regs.cu = {0x30800, 0x89BC, 0x89C0};
}

bool CPellamSkuSpi::StatusHook(CFlash& ctx, const TableWord*) {
  return CheckAllowedSku(*this, ctx);
}

CGpioPadSpi::CGpioPadSpi(CFlash* owner) : CRomSwSpi(owner) {
  SetRegisterSet(0x5A504, 0x5A510, 0x5A508, 0x5A514, 0x5A388, 0x5A384, 0x5A3A4, 0x5A3A8, 0x5A3AC,
                 0x5A3B4);
  SetKind(RomSwTransaction::kGpioPad);
}

}  // namespace flash
