#include "flash/flash_context.h"

#include <cstdio>

#include "flash/backends/backends.h"
#include "flash/token_reader.h"

namespace flash {

void AllocateRomBuffer(CFlash& ctx) {
  ctx.romBuffer_ = std::make_unique<uint8_t[]>(kRomBufferBytes);
}
void ReleaseRomBuffer(CFlash& ctx) {
  ctx.romBuffer_.reset();
}

struct ContextBackendRef {
  static void Acquire(CFlash& ctx) {
    if (ctx.holdsBackends_) return;
    AcquireBackends(&ctx);
    ctx.holdsBackends_ = true;
  }
  static void Release(CFlash& ctx) {
    if (!ctx.holdsBackends_) return;
    ctx.holdsBackends_ = false;
    ReleaseBackends(&ctx);
  }
  static bool Holds(const CFlash& ctx) { return ctx.holdsBackends_; }
};

CFlash::CFlash() = default;

CFlash::~CFlash() {
  if (ContextBackendRef::Holds(*this)) Deinit(*this);
}

void CFlash::Init(CFlash& ctx, TextStream* stream) {
  InstallHardwareHooks(ctx);

  ctx.debugPath = "romforge.dbg";
  ctx.bus = ctx.device = ctx.function = 255;
  ctx.registerBase = ctx.romBase = 0;
  ctx.registerPhysical = ctx.romPhysical = 0;
  ctx.registerWindow.reset();
  ctx.romWindow.reset();
  ctx.savedRomBar = 0xFFFFFFFF;
  ctx.savedCommand = 0xFFFF;

  AllocateRomBuffer(ctx);

  ctx.debugLevel = 0;
  ctx.lastOk = 0;
  ctx.useParsedTable = 0;
  ctx.typeTable = nullptr;
  ctx.accessOpen = 0;
  ctx.deviceSelected = 0;
  ctx.verifyAfterWrite = 1;
  ctx.serialI2c = 1;
  ctx.excludedClassCount = 1;
  ctx.excludedClasses = {};
  ctx.excludedClasses[0] = 8;
  ctx.error = kErrorNone;
  ctx.resetPin = ctx.programPin = 0xFFFFFFFF;
  ctx.softwareSpi = 0;
  ctx.noAperture = 1;
  ctx.alignRegister = 0;
  ctx.forceI2cMatch = 0;

  ContextBackendRef::Acquire(ctx);

  ctx.pageDelayMs = 1;
  ctx.retryLimit = 1;

  if (stream) {
    ParseTypeTable(ctx, *stream);
  } else {
    DumpTypeTable(ctx, BuiltinTypeTable());
    ctx.error = kErrorNone;
  }
  if (ctx.error != kErrorFailed) BuildTypeIndex(ctx);

  ctx.skipList = {};
  ctx.skipList[0] = 0x1FF00;
  ctx.skipList[1] = 0x1FFFF;
  ctx.skipCount = 2;
  ctx.romHasImage = 0;
  ctx.boardId = 0xFFFF;
  ctx.boardSku[0] = 255;
}

void CFlash::Deinit(CFlash& ctx) {
  ReleaseRomBuffer(ctx);
  CloseAccess(ctx);
  ContextBackendRef::Release(ctx);
  MapRegisterBase(ctx, 0, 0, 0, false);
}

void DebugPrintf(CFlash& ctx, int level, const char* format, ...) {
  if (ctx.debugLevel < level || ctx.debugLevel == 0) return;
  std::FILE* file = ctx.debugPath.empty() ? nullptr : std::fopen(ctx.debugPath.c_str(), "a");
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (file) {
    std::fputs(text, file);
    std::fflush(file);
    std::fclose(file);
  } else {
    std::fputs(text, stdout);
  }
}

CGenSPI& SelectBackend(CFlash& ctx) {
  BackendSet& b = *BackendsFor(ctx);
  if (ctx.romType == TYPE_SWSPI) return *b.genSpi;
  uint32_t c = ctx.asicClass;
  if (c == 13 || c == 14 || (c >= 16 && c <= 20)) return *b.smnEngine;
  if (c >= 21 && c <= 30) return *b.classEngines[c - 21];
  return *b.engineA;
}

CTolmSerial& SelectSerialBackend(CFlash& ctx) {
  BackendSet& b = *BackendsFor(ctx);
  if (ctx.asicClass == 7) return *b.marrowSerial;
  return *b.tolmSerial;
}

const TableWord* ActiveTypeTable(const CFlash& ctx) {
  return ctx.useParsedTable == 1 && ctx.typeTable ? ctx.typeTable : BuiltinTypeTable();
}

void SetIndirectPair(CFlash& ctx, uint32_t indexRegister, uint32_t dataRegister) {
  ctx.indexRegister = indexRegister;
  ctx.dataRegister = dataRegister;
}

}  // namespace flash
