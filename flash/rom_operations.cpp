// The ROM operations, each dispatched by ROM type to one back-end.
#include <algorithm>

#include "flash/backends/backends.h"
#include "flash/flash_context.h"
#include "flash/rom_image.h"
#include "hwaccess/hwaccess.h"

namespace flash {
namespace {

bool IsSerialType(uint32_t t) {
  return t == TYPE_TOLM_AT25F || t == TYPE_TOLM_STM25P || t == TYPE_TOLM_SST;
}

// The ROM buffer stands in for a missing buffer: a zero length then means the whole ROM, and a
// range beyond the buffer is refused.
bool RomBufferRange(CFlash& ctx, uint64_t& offset, uint64_t& length) {
  if (length == 0) {
    offset = 0;
    length = ctx.romSize;
  }
  if (offset <= kRomBufferBytes && length <= kRomBufferBytes - offset) return true;
  DebugPrintf(ctx, 1, "data size > buffer size\n");
  ctx.error = kErrorFailed;
  return false;
}

// An SPI type whose part was not identified has nothing to drive.
CGenSPI* SpiEngineWithPart(CFlash& ctx) {
  CGenSPI& engine = SelectBackend(ctx);
  if (engine.row && ctx.spiPart) return &engine;
  DebugPrintf(ctx, 1, "flash part not identified\n");
  ctx.error = kErrorCannotWrite;
  return nullptr;
}

// A type whose size comes from probing (parallel) or that was not taken from the strap is
// detected again before erasing or writing; the strap's size is kept as a floor.
bool RefreshType(CFlash& ctx) {
  if (ctx.romType != TYPE_PARALLEL && ctx.typeFromStrap == 1) return true;
  uint64_t keep = ctx.typeFromStrap == 1 ? ctx.romSize : 0;
  if (!CFlash::DetectType(ctx)) return false;
  if (ctx.romSize < keep) ctx.romSize = keep;
  return true;
}

void LoadParallel(CFlash& ctx) {
  CParallelFlash& p = *BackendsFor(ctx)->parallel;
  p.swizzled = ctx.parallelChip != 0;
  p.romSize = ctx.romSize;
  p.pageSize = ctx.sectorSize;
  p.eraseSize = ctx.eraseSize;
  p.delayMs = uint32_t(ctx.pageDelayMs);
  p.retryLimit = uint32_t(ctx.retryLimit);
}

CTolmSerial& LoadSerial(CFlash& ctx) {
  CTolmSerial& s = SelectSerialBackend(ctx);
  s.romSize = ctx.romSize;
  s.pageSize = ctx.sectorSize;
  s.delayMs = uint32_t(ctx.pageDelayMs);
  s.retryLimit = uint32_t(ctx.retryLimit);
  return s;
}

void EraseValues(CFlash& ctx, const char* last) {
  DebugPrintf(ctx, 1, "  rom_size      = %08X\n", unsigned(ctx.romSize));
  DebugPrintf(ctx, 1, "  sec_size      = %08X\n", unsigned(ctx.sectorSize));
  DebugPrintf(ctx, 1, "  erase_size    = %08X\n", unsigned(ctx.eraseSize));
  DebugPrintf(ctx, 1, last, unsigned(ctx.pageDelayMs));
}

// Status and quad-status access need the access open and, except for SPI types, an aperture.
bool OpenForStatus(CFlash& ctx) {
  if (!CFlash::OpenAccess(ctx)) return false;
  ctx.error = kErrorNone;
  ctx.lastOk = 0;
  if (!HasRomAperture(ctx) && !IsSpiType(ctx.romType)) {
    DebugPrintf(ctx, 1, "rom pointer not allocated\n");
    ctx.error = kErrorNoAperture;
    return false;
  }
  return true;
}

// ByteSumSkipping's walk over bytes that arrive in pieces: position j of a range of `length`
// bytes, counted from the range's start.
struct SkipWalk {
  SkipWalk(const CFlash& c, uint64_t n) : ctx(c), length(n) {}
  void Add(uint64_t j, uint8_t byte) {
    if (skipping && j <= skipEnd) return;
    skipping = false;
    if (pair + 1 < ctx.skipCount && j == ctx.skipList[pair]) {
      skipEnd = std::max<uint64_t>(j, std::min<uint64_t>(ctx.skipList[pair + 1], length - 1));
      skipping = true;
      pair += 2;
      return;
    }
    sum += byte;
  }
  const CFlash& ctx;
  uint64_t length;
  uint64_t pair = 0, skipEnd = 0;
  bool skipping = false;
  uint32_t sum = 0;
};

void ApplyClose(CFlash& ctx, const FixedList<InitEntry>& list) {
  for (const InitEntry& e : list) {
    if (e.closeAnd == 0) continue;
    DebugPrintf(ctx, 1, "  deinit [%04X] = (%08X & %08X) | %08X\n", e.reg, e.saved, e.closeAnd,
                e.closeOr);
    ctx.WriteRegister(e.reg, (e.saved & e.closeAnd) | e.closeOr);
  }
}

}  // namespace

bool HasRomAperture(const CFlash& ctx) {
  return ctx.romBase != 0;
}

uint64_t CFlash::BulkErase(CFlash& ctx) {
  ctx.error = kErrorFailed;
  ctx.retried = 0;
  DebugPrintf(ctx, 1, "CFlash::BulkErase() begins\n");
  EraseValues(ctx, "  asic_id       = 0x%x\n");
  if (!RefreshType(ctx)) return 0;
  if (!WriteSwitch(ctx, true)) return 0;
  EraseValues(ctx, "  asic_id 2      = 0x%x\n");

  uint64_t result = 0;
  bool refused = false;
  if (ctx.romType == TYPE_PARALLEL) {
    LoadParallel(ctx);
    CParallelFlash& p = *BackendsFor(ctx)->parallel;
    result = p.BulkErase();
    ctx.retried = int32_t(p.retryCount);
  } else if (IsSerialType(ctx.romType)) {
    CTolmSerial& s = LoadSerial(ctx);
    result = ctx.romType == TYPE_TOLM_AT25F    ? s.BulkEraseAt25f()
             : ctx.romType == TYPE_TOLM_STM25P ? s.BulkEraseStm25p()
                                               : s.BulkEraseSst();
    ctx.retried = int32_t(s.retryCount);
  } else if (IsSpiType(ctx.romType)) {
    if (CGenSPI* engine = SpiEngineWithPart(ctx)) {
      // The engine erases and blank-checks the context's ROM size, not the part row's.
      engine->retryLimit = uint32_t(ctx.retryLimit);
      result = engine->Erase(ctx.verifyAfterWrite != 0);
      ctx.retried = int32_t(engine->retryCount);
    }
  } else {
    DebugPrintf(ctx, 1, "cannot erase\n");
    ctx.error = kErrorCannotWrite;
    refused = true;
  }
  // A type that cannot be erased has no ROM size to compare with; the refusal is no success,
  // and neither is an erase of a ROM whose size detection did not find.
  ctx.lastOk = !refused && ctx.romSize != 0 && result >= ctx.romSize;
  DebugPrintf(ctx, 1, "  %X/%X bytes erased\n", unsigned(result), unsigned(ctx.romSize));
  DebugPrintf(ctx, 1, "  retried = %d\n", ctx.retried);
  DebugPrintf(ctx, 1, "CFlash_BulkErase() ends\n");
  return result;
}

uint64_t CFlash::Write(CFlash& ctx, uint64_t offset, uint64_t length, const uint8_t* source) {
  ctx.error = kErrorFailed;
  ctx.retried = 0;
  DebugPrintf(ctx, 1, "CFlash::Write(%X,%X,%X) begins\n", unsigned(offset), unsigned(length),
              unsigned(reinterpret_cast<uintptr_t>(source)));
  DebugPrintf(ctx, 1, "  sec_size = %X\n", unsigned(ctx.sectorSize));
  if (!RefreshType(ctx)) return 0;
  DebugPrintf(ctx, 1, "  rom_type = %d\n", int(ctx.romType));
  ctx.lastOk = 0;

  const char* refusal = ctx.romType == TYPE_NOROM         ? "board configured to no rom\n"
                        : ctx.romType == TYPE_NOFLASH     ? "board configured to no flash\n"
                        : ctx.romType == TYPE_NOT_SUPPORT ? "no support for this flash type\n"
                                                          : nullptr;
  if (refusal) {
    DebugPrintf(ctx, 1, "%s", refusal);
    ctx.error = kErrorCannotWrite;
    return 0;
  }

  if (!source) {
    source = ctx.RomBuffer();
    if (!RomBufferRange(ctx, offset, length)) return 0;
  }

  if (ctx.romType != TYPE_SII1930) {
    if (length == 0) {
      DebugPrintf(ctx, 1, "size = 0\n");
      return 0;
    }
    if (offset + length > ctx.romSize) {
      DebugPrintf(ctx, 1, "data size > rom size\n");
      return 0;
    }
    if (!WriteSwitch(ctx, true)) return 0;
  }

  BackendSet& b = *BackendsFor(ctx);
  uint64_t result = 0;
  switch (ctx.romType) {
    case TYPE_PARALLEL:
      LoadParallel(ctx);
      result = b.parallel->Write(source, offset, length);
      ctx.retried = int32_t(b.parallel->retryCount);
      break;
    case TYPE_TOLM_AT25F:
    case TYPE_TOLM_STM25P:
    case TYPE_TOLM_SST: {
      CTolmSerial& s = LoadSerial(ctx);
      result = ctx.romType == TYPE_TOLM_AT25F    ? s.WriteAt25f(source, offset, length)
               : ctx.romType == TYPE_TOLM_STM25P ? s.WriteStm25p(source, offset, length)
                                                 : s.WriteSst(source, offset, length);
      ctx.retried = int32_t(s.retryCount);
      break;
    }
    case TYPE_TOLM_ISSI:
      DebugPrintf(ctx, 1, "not implemented\n");
      ctx.error = kErrorCannotWrite;
      break;
    case TYPE_DOVI2C:
      result = b.hardwareI2c->Write(source, length, ctx.verifyAfterWrite != 0);
      break;
    case TYPE_SI2C:
      result = b.gpioI2c->Write(source, offset, length, ctx.verifyAfterWrite != 0);
      break;
    case TYPE_SII1930: {
      CSii1930Update& sii = *b.sii1930;
      if (sii.resetPin == -1 || sii.programPin == -1) {
        sii.resetPin = int32_t(ctx.resetPin);
        sii.programPin = int32_t(ctx.programPin);
      }
      result = sii.Write(offset, length, source);
      if (sii.versionOnly) return result;
      break;
    }
    case TYPE_SWSPI:
    case TYPE_QUARNSPI:
    case TYPE_PELLAMSPI:
      if (CGenSPI* engine = SpiEngineWithPart(ctx)) {
        engine->retryLimit = uint32_t(ctx.retryLimit);
        result = engine->Write(offset, length, source, ctx.verifyAfterWrite != 0);
        ctx.retried = int32_t(engine->retryCount);
      }
      break;
    default:
      break;
  }
  ctx.lastOk = result >= length;
  DebugPrintf(ctx, 1, "  %X/%X bytes written\n", unsigned(result), unsigned(length));
  DebugPrintf(ctx, 1, "  retried = %d\n", ctx.retried);
  DebugPrintf(ctx, 1, "CFlash::Write() ends\n");
  return result;
}

uint64_t CFlash::Read(CFlash& ctx, uint64_t offset, uint64_t length, uint8_t* dest) {
  if (!OpenAccess(ctx)) return 0;
  ctx.error = kErrorNone;
  ctx.lastOk = 0;
  if (!HasRomAperture(ctx) && ctx.romType != TYPE_SI2C && ctx.romType != TYPE_SII1930 &&
      ctx.romType != TYPE_SWSPI) {
    DebugPrintf(ctx, 1, "rom pointer not allocated\n");
    ctx.error = kErrorNoAperture;
    return 0;
  }
  if (!dest) {
    dest = ctx.RomBuffer();
    if (!RomBufferRange(ctx, offset, length)) return 0;
  }

  BackendSet& b = *BackendsFor(ctx);
  uint64_t result = 0;
  switch (ctx.romType) {
    case TYPE_PARALLEL:
      b.parallel->romSize = ctx.romSize;
      result = b.parallel->Read(dest, offset, length);
      break;
    case TYPE_TOLM_AT25F:
    case TYPE_TOLM_STM25P:
    case TYPE_TOLM_SST: {
      CTolmSerial& s = SelectSerialBackend(ctx);
      s.romSize = ctx.romSize;
      result = s.Read(dest, offset, length);
      break;
    }
    case TYPE_DOVI2C:
      result = b.hardwareI2c->Read(dest, length);
      break;
    case TYPE_SI2C:
      result = b.gpioI2c->Read(dest, offset, length, false);
      break;
    case TYPE_SII1930:
      result = b.sii1930->Read(offset, length, dest);
      break;
    case TYPE_SWSPI:
    case TYPE_QUARNSPI:
    case TYPE_PELLAMSPI: {
      CGenSPI* engine = SpiEngineWithPart(ctx);
      result = engine ? engine->Read(offset, length, dest, false) : 0;
      break;
    }
    default:
      break;  // nothing is read, and no bytes are reported
  }
  ctx.lastOk = result >= length;
  return result;
}

bool CFlash::WriteSwitch(CFlash& ctx, bool enable) {
  DebugPrintf(ctx, 1, "CFlash::WriteSwitch(%d) begins\n", enable ? 1 : 0);
  if (!OpenAccess(ctx)) return false;
  for (const WriteEntry& e : enable ? ctx.writeEnable : ctx.writeDisable) {
    uint32_t v = ctx.ReadRegister(e.reg);
    DebugPrintf(ctx, 1, "  %s [%08X] = (%08X & %08X) | %08X\n", enable ? "wrena" : "wrdis", e.reg,
                v, e.andMask, e.orValue);
    ctx.WriteRegister(e.reg, (v & e.andMask) | e.orValue);
  }
  DelayMs(1);
  DebugPrintf(ctx, 1, "CFlash::WriteSwitch(%d) ends\n", enable ? 1 : 0);
  ctx.lastOk = 1;
  return true;
}

uint8_t ReadStatus(CFlash& ctx) {
  if (!OpenForStatus(ctx)) return 0xFF;
  if (IsSerialType(ctx.romType)) return SelectSerialBackend(ctx).ReadStatus();
  if (IsSpiType(ctx.romType)) {
    CGenSPI* engine = SpiEngineWithPart(ctx);
    return engine ? engine->ReadStatus() : 0xFF;
  }
  return 0xFF;
}

bool WriteStatus(CFlash& ctx, uint8_t value) {
  if (!OpenForStatus(ctx)) return false;
  if (!CFlash::WriteSwitch(ctx, true)) return false;
  if (IsSerialType(ctx.romType)) return SelectSerialBackend(ctx).WriteStatusRegister(value);
  if (IsSpiType(ctx.romType)) {
    CGenSPI* engine = SpiEngineWithPart(ctx);
    if (!engine) return false;
    engine->WriteStatus(value);
    return true;
  }
  return false;
}

uint8_t CFlash_ReadQuadStatusRegister(CFlash& ctx) {
  DebugPrintf(ctx, 1, " Inside CFlash_ReadQuadStatusRegister\n");
  if (!OpenForStatus(ctx)) return 0xFF;
  if (ctx.romType != TYPE_PELLAMSPI) return 0xFF;
  DebugPrintf(ctx, 1, " Calling ReadQuadStatus Spi\n");
  CGenSPI* engine = SpiEngineWithPart(ctx);
  return engine ? engine->ReadQuadStatus() : 0xFF;
}

bool CFlash_WriteQuadStatusRegister(CFlash& ctx, uint16_t value) {
  DebugPrintf(ctx, 1, " Inside CFlash_WriteQuadStatusRegister\n");
  if (!OpenForStatus(ctx)) return false;
  if (!CFlash::WriteSwitch(ctx, true) || ctx.romType != TYPE_PELLAMSPI) return false;
  DebugPrintf(ctx, 1, " Calling WriteQuadStatus Spi\n");
  CGenSPI* engine = SpiEngineWithPart(ctx);
  if (!engine) return false;
  engine->WriteQuadStatus(value);
  return true;
}

uint32_t RomChecksum(CFlash& ctx, uint64_t offset, uint64_t length, const uint8_t* buffer) {
  ctx.lastOk = 0;
  if (ctx.romType == TYPE_SII1930) {
    CSii1930Update& sii = *BackendsFor(ctx)->sii1930;
    if (buffer) {
      ctx.lastOk = 1;
      return sii.Checksum(buffer + offset, length);
    }
    if (offset + length > ctx.romSize) return 0;
    if (length == 0) length = ctx.romSize - offset;
    ctx.lastOk = 1;
    return sii.ChecksumRom(offset, length);
  }
  if (buffer) {
    ctx.lastOk = 1;
    return ByteSumSkipping(buffer + offset, length, true, ctx.skipList.data(), ctx.skipCount);
  }
  if (IsSpiType(ctx.romType)) {
    CGenSPI* engine = SpiEngineWithPart(ctx);
    if (!engine) return 0;
    // The skip list counts from the start of the range, as it does over a buffer, so an image
    // sums the same in a file and in the ROM wherever it is placed.
    SkipWalk walk(ctx, length);
    uint8_t piece[256];
    for (uint64_t done = 0; done < length;) {
      uint64_t n = std::min<uint64_t>(length - done, sizeof piece);
      if (engine->Read(offset + done, n, piece, false) < n) return 0;
      for (uint64_t i = 0; i < n; ++i) walk.Add(done + i, piece[i]);
      done += n;
    }
    ctx.lastOk = 1;
    return walk.sum;
  }
  if (!HasRomAperture(ctx) || offset + length > ctx.romSize) return 0;
  if (length == 0) length = ctx.romSize - offset;
  if (!InRomWindow(ctx, offset, length)) return 0;
  uint32_t sum = 0;
  for (uint64_t i = 0; i < length; ++i) sum += ctx.ReadRomByte(offset + i);
  ctx.lastOk = 1;
  return sum;
}

bool CFlash::BIOSCheck(CFlash& ctx, uint64_t offset, uint64_t length, const uint8_t* buffer) {
  DebugPrintf(ctx, 1, "CFlash::BIOSCheck() begins\n");
  // A caller's buffer holds the range checked.
  uint64_t n = BIOSSize(ctx, offset, buffer, buffer ? offset + length : 0);
  if (ctx.lastOk != 1) return false;
  ctx.lastOk = 0;
  uint8_t s = 0;
  if (buffer) {
    if (n == 0 || n > length) return false;
    s = uint8_t(ByteSumSkipping(buffer + offset, n, true, ctx.skipList.data(), ctx.skipCount));
  } else if (IsSpiType(ctx.romType)) {
    if (n == 0 || n > length) return false;
    s = uint8_t(RomChecksum(ctx, offset, n, nullptr));
    if (ctx.lastOk != 1) return false;
  } else {
    if (!HasRomAperture(ctx) || offset >= ctx.romSize) return false;
    if (offset + length > ctx.romSize) {
      if (length != 0) return false;
      length = ctx.romSize - offset;
    }
    if (n == 0 || n > length || !InRomWindow(ctx, offset, n)) return false;
    for (uint64_t i = 0; i < n; ++i) s = uint8_t(s + ctx.ReadRomByte(offset + i));
  }
  if (s != 0) return false;
  DebugPrintf(ctx, 1, "CFlash::BIOSCheck() ends\n");
  ctx.lastOk = 1;
  return true;
}

bool CFlash::CloseAccess(CFlash& ctx) {
  bool restored = true;
  if (ctx.accessOpen == 1 && ctx.deviceSelected == 1) {
    DebugPrintf(ctx, 1, "CFlash::CloseAccess() begins\n");
    WriteSwitch(ctx, false);
    ApplyClose(ctx, ctx.commonInit);
    if (ctx.romType == TYPE_PARALLEL)
      ApplyClose(ctx, ctx.parallelInit);
    else if (ctx.romType >= TYPE_TOLM_AT25F && ctx.romType <= TYPE_TOLM_SST)
      ApplyClose(ctx, ctx.serialInit);
    if (!ctx.WriteConfigDword(0x30, ctx.savedRomBar != 0xFFFFFFFF ? ctx.savedRomBar & ~1u : 0)) {
      // ROM decoding stays on: the board is not left as it was found.
      DebugPrintf(ctx, 1, "rom decoding not restored\n");
      ctx.error = kErrorFailed;
      restored = false;
    }
    ctx.typeFromStrap = 0;
    ctx.parallelId = 0;
    ctx.parallelName.clear();
    ctx.parallelChip = 0;
    ctx.spiPart = nullptr;
    ctx.spiPartName.clear();
    if (BackendSet* b = BackendsFor(ctx)) {
      b->genSpi->row = nullptr;
      b->engineA->row = nullptr;
    }
    ctx.romSize = 0;
    ctx.sectorSize = 0;
    ctx.eraseSize = 0;
    ctx.eraseAll = 0;
    ctx.accessOpen = 0;
    DebugPrintf(ctx, 1, "CFlash::CloseAccess() ends\n");
    RunCloseHook(ctx);
  }
  ctx.lastOk = restored;
  return restored;
}

bool CFlash::RunOpenHook(CFlash& ctx, const TableWord* subTable) {
  CGenSPI& engine = SelectBackend(ctx);
  return engine.HasStatusHook() ? engine.StatusHook(ctx, subTable) : true;
}

bool CFlash::RunCloseHook(CFlash& ctx) {
  if (!BackendsFor(ctx)) return true;
  CGenSPI& engine = SelectBackend(ctx);
  return engine.HasCloseHook() ? engine.CloseHook(ctx) : true;
}

uint8_t FirmwareStatus(CFlash& ctx) {
  return ctx.romType == TYPE_SII1930 ? BackendsFor(ctx)->sii1930->verified : 0;
}

uint16_t ReadFirmwareVersion(CFlash& ctx) {
  CSii1930Update& sii = *BackendsFor(ctx)->sii1930;
  sii.versionOnly = 1;
  uint64_t result = CFlash::Write(ctx, 0, 0, nullptr);
  sii.versionOnly = 0;
  return uint16_t(result);
}

uint32_t ReadIndirect(CFlash& ctx, uint32_t reg) {
  ctx.WriteRegister(ctx.indexRegister, reg);
  return ctx.ReadRegister(ctx.dataRegister);
}

void WriteIndirect(CFlash& ctx, uint32_t reg, uint32_t value) {
  ctx.WriteRegister(ctx.indexRegister, reg);
  ctx.WriteRegister(ctx.dataRegister, value);
}

}  // namespace flash
