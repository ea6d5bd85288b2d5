#include "flash/hardware_ops.h"

#include <algorithm>

#include "flash/flash_context.h"
#include "hwaccess/hwaccess.h"
#include "hwaccess/little_endian.h"
#include "platform/services.h"

namespace flash {
namespace {

// One read of this port, value dropped, follows each configuration and register access and
// each ROM block transfer: it lets the bus settle.
constexpr uint16_t kSettlePort = 0x3B4;
constexpr uint64_t kLegacyRomBase = 0xC0000;

void Settle() {
  IoPortRead(kSettlePort);
}

uint8_t DevFn(const CFlash& ctx) {
  return uint8_t((ctx.device & 0x1F) << 3 | (ctx.function & 7));
}

// The register that a register write is posted through: these chips answer at 0x8B0.
uint32_t PostingRegister(uint16_t deviceId) {
  bool at8B0 = (deviceId >= 0x6600 && deviceId <= 0x663F) ||
               (deviceId >= 0x6780 && deviceId <= 0x679F) ||
               (deviceId >= 0x6800 && deviceId <= 0x683F);
  return at8B0 ? 0x8B0 : 0x848;
}

// A ROM aperture the device really has (kNoRomAperture marks a device without one).
bool RomMapped(const CFlash& ctx) {
  return ctx.romBase != 0 && ctx.romBase != kNoRomAperture;
}

// Physical transfers take 32-bit addresses and counts; a range that does not fit is not sent.
bool FitsPhysical(uint64_t address, uint64_t length) {
  return address <= 0xFFFFFFFFull && length <= 0xFFFFFFFFull - address;
}

}  // namespace

uint32_t ImageOps::ReadRegister(CFlash& ctx, uint32_t offset) {
  return ctx.registerWindow ? ctx.registerWindow->Read32(offset / 4 * 4) : 0xFFFFFFFF;
}

uint32_t ImageOps::WriteRegister(CFlash& ctx, uint32_t offset, uint32_t value) {
  if (ctx.registerWindow) ctx.registerWindow->Write32(offset / 4 * 4, value);
  return 0;
}

uint8_t ImageOps::ReadRomByte(CFlash& ctx, uint64_t offset) {
  return ctx.romWindow ? ctx.romWindow->Read8(offset) : 0xFF;
}

uint64_t ImageOps::ReadRomBlock(CFlash& ctx, uint64_t offset, uint64_t length, uint8_t* dest) {
  if (!ctx.romWindow) return 0;
  ctx.romWindow->ReadBlock(offset, dest, length);
  return length;
}

void ImageOps::WriteRomByte(CFlash& ctx, uint64_t offset, uint8_t value) {
  if (ctx.romWindow) ctx.romWindow->Write8(offset, value);
}

uint64_t ImageOps::WriteRomBlock(CFlash& ctx, uint64_t offset, uint64_t length,
                                 const uint8_t* source) {
  if (!ctx.romWindow) return 0;
  ctx.romWindow->WriteBlock(offset, source, length);
  return length;
}

uint64_t ImageOps::RomWindowBytes(CFlash& ctx) {
  return ctx.romWindow ? ctx.romWindow->Size() : 0;
}

uint64_t ImageOps::ReadLegacyRom(CFlash&, uint64_t offset, uint64_t length, uint8_t* dest) {
  uint64_t address = kLegacyRomBase + offset;
  if (!FitsPhysical(address, length)) return 0;
  ReadPhysicalBlock(uint32_t(address), uint32_t(length), dest);
  return length;
}

uint8_t ImageOps::ReadConfigByte(CFlash&, uint16_t) {
  return 0xFF;
}
uint16_t ImageOps::ReadConfigWord(CFlash&, uint16_t) {
  return 0xFFFF;
}
uint32_t ImageOps::ReadConfigDword(CFlash&, uint16_t) {
  return 0xFFFFFFFF;
}
uint32_t ImageOps::ReadConfigBlock(CFlash&, uint16_t, uint32_t length, uint8_t* dest) {
  std::fill(dest, dest + length, uint8_t(0xFF));
  return length;
}
bool ImageOps::WriteConfigByte(CFlash&, uint16_t, uint8_t) {
  return true;
}
bool ImageOps::WriteConfigWord(CFlash&, uint16_t, uint16_t) {
  return true;
}
bool ImageOps::WriteConfigDword(CFlash&, uint16_t, uint32_t) {
  return true;
}
uint32_t ImageOps::GetTimeMs(CFlash&) {
  return platform::Current().clock->MillisecondsSinceStart();
}

// --- hardware ---

uint32_t HardwareOps::ReadRegister(CFlash& ctx, uint32_t offset) {
  if (ctx.registerBase == 0) return 0xFFFFFFFF;
  uint32_t value = 0xFFFFFFFF;
  if (ctx.registerWindow && ctx.hardwareHooks == 1) {
    value = ctx.registerWindow->Read32(offset / 4 * 4);
  } else if (FitsPhysical(ctx.registerPhysical + offset, 4)) {
    uint8_t b[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ReadPhysicalBlock(uint32_t(ctx.registerPhysical + offset), 4, b);
    value = hwaccess::GetLe32(b);
  }
  Settle();
  return value;
}

uint32_t HardwareOps::WriteRegister(CFlash& ctx, uint32_t offset, uint32_t value) {
  if (ctx.registerBase != 0) {
    if (ctx.registerWindow && ctx.hardwareHooks == 1) {
      ctx.registerWindow->Write32(offset / 4 * 4, value);
    } else if (FitsPhysical(ctx.registerPhysical + offset, 4)) {
      uint8_t b[4];
      hwaccess::PutLe32(b, value);
      WritePhysical(uint32_t(ctx.registerPhysical + offset), 4, b);
    }
  }
  Settle();
  return ctx.ReadRegister(PostingRegister(ctx.deviceId));
}

uint8_t HardwareOps::ReadRomByte(CFlash& ctx, uint64_t offset) {
  if (!RomMapped(ctx) || !InRomWindow(ctx, offset, 1)) return 0xFF;
  if (ctx.romWindow && ctx.hardwareHooks == 1) return ctx.romWindow->Read8(offset);
  uint8_t b = 0xFF;
  if (FitsPhysical(ctx.romPhysical + offset, 1))
    ReadPhysicalBlock(uint32_t(ctx.romPhysical + offset), 1, &b);
  return b;
}

uint64_t HardwareOps::ReadRomBlock(CFlash& ctx, uint64_t offset, uint64_t length, uint8_t* dest) {
  if (!RomMapped(ctx) || !InRomWindow(ctx, offset, length)) return 0;
  if (ctx.romWindow && ctx.hardwareHooks == 1) {
    ctx.romWindow->ReadBlock(offset, dest, length);
  } else {
    if (!FitsPhysical(ctx.romPhysical + offset, length)) return 0;
    ReadPhysicalBlock(uint32_t(ctx.romPhysical + offset), uint32_t(length), dest);
  }
  Settle();
  return length;
}

void HardwareOps::WriteRomByte(CFlash& ctx, uint64_t offset, uint8_t value) {
  if (!RomMapped(ctx) || !InRomWindow(ctx, offset, 1)) return;
  if (ctx.romWindow && ctx.hardwareHooks == 1) {
    ctx.romWindow->Write8(offset, value);
  } else if (FitsPhysical(ctx.romPhysical + offset, 1)) {
    WritePhysicalBlock(uint32_t(ctx.romPhysical + offset), 1, &value);
  }
}

uint64_t HardwareOps::WriteRomBlock(CFlash& ctx, uint64_t offset, uint64_t length,
                                    const uint8_t* source) {
  if (!RomMapped(ctx) || !InRomWindow(ctx, offset, length)) return 0;
  if (ctx.romWindow && ctx.hardwareHooks == 1) {
    ctx.romWindow->WriteBlock(offset, source, length);
  } else {
    if (!FitsPhysical(ctx.romPhysical + offset, length)) return 0;
    WritePhysicalBlock(uint32_t(ctx.romPhysical + offset), uint32_t(length), source);
  }
  Settle();
  return length;
}

// The driver's configuration requests reach offsets 0 to 0xFF; beyond, a read gives what a
// failed read gives.
uint8_t HardwareOps::ReadConfigByte(CFlash& ctx, uint16_t offset) {
  uint8_t v = 0;
  if (offset <= 0xFF) PciConfigReadByte(ctx.bus, DevFn(ctx), uint8_t(offset), &v);
  Settle();
  return v;
}

uint16_t HardwareOps::ReadConfigWord(CFlash& ctx, uint16_t offset) {
  uint16_t v = 0;
  if (offset <= 0xFE) PciConfigReadWord(ctx.bus, DevFn(ctx), uint8_t(offset), &v);
  Settle();
  return v;
}

uint32_t HardwareOps::ReadConfigDword(CFlash& ctx, uint16_t offset) {
  uint32_t v = 0;
  if (offset <= 0xFC) PciConfigReadDword(ctx.bus, DevFn(ctx), uint8_t(offset), &v);
  Settle();
  return v;
}

uint32_t HardwareOps::ReadConfigBlock(CFlash& ctx, uint16_t offset, uint32_t length,
                                      uint8_t* dest) {
  return ReadPciConfigBlock(ctx.bus, ctx.device, ctx.function, offset, length, dest);
}

bool HardwareOps::WriteConfigByte(CFlash& ctx, uint16_t offset, uint8_t value) {
  bool written = EcamWriteByte(ctx.bus, DevFn(ctx), offset, value) == 1;
  Settle();
  return written;
}

bool HardwareOps::WriteConfigWord(CFlash& ctx, uint16_t offset, uint16_t value) {
  bool written = EcamWriteWord(ctx.bus, DevFn(ctx), offset, value) == 1;
  Settle();
  return written;
}

bool HardwareOps::WriteConfigDword(CFlash& ctx, uint16_t offset, uint32_t value) {
  bool written = EcamWriteDword(ctx.bus, DevFn(ctx), offset, value) == 1;
  Settle();
  return written;
}

bool InRomWindow(CFlash& ctx, uint64_t offset, uint64_t length) {
  uint64_t span = ctx.RomWindowBytes();
  return offset <= span && length <= span - offset;
}

void InstallImageOps(CFlash& ctx) {
  ctx.SetOps(std::make_unique<ImageOps>());
}

void InstallHardwareHooks(CFlash& ctx) {
  ctx.SetOps(std::make_unique<HardwareOps>());
  ctx.hardwareHooks = 1;
}

}  // namespace flash
