// Device selection: mapping the apertures, recognising the chip from the ASIC records, and
// finding out which ROM the board carries.
#include <algorithm>

#include "flash/backends/backends.h"
#include "flash/flash_context.h"
#include "flash/rom_image.h"
#include "hwaccess/hwaccess.h"
#include "hwaccess/little_endian.h"

namespace flash {
namespace {

constexpr uint32_t kApertureBytes = 0x60000;
constexpr uint32_t kLowRomBaseLimit = 0xA0000000;

// The context keeps names up to kNameCapacity characters; a missing name is empty.
std::string KeptName(const char* name) {
  return std::string(name ? name : "").substr(0, kNameCapacity);
}

// Devices whose ROM sits behind their own I2C engine or firmware: no ROM aperture.
bool HasNoRomAperture(uint16_t deviceId) {
  uint16_t id = deviceId & 0xFFF0;
  return id == 0x4D50 || id == 0x4D10 || (deviceId & 0xFFE0) == 0xAC00;
}

// Moves BAR 2 onto a 512 KiB boundary (bit 19 inverted) when it is not aligned so; only
// through a PCI Express or AGP capability, on a bus other than 0.
void AlignRegisterBar(CFlash& ctx) {
  uint8_t pointer = ctx.ReadConfigByte(0x34);
  for (int i = 0; i < 10 && pointer != 0; ++i) {
    uint16_t entry = ctx.ReadConfigWord(pointer);
    uint8_t id = uint8_t(entry);
    if (id == 0x02 || id == 0x10) {
      uint32_t bar = ctx.ReadConfigDword(0x18);
      if ((bar & 0x70000) != 0 && (bar & 0x9) == 0)
        ctx.WriteConfigDword(0x18, (bar & ~0x70000u) ^ 0x80000u);
      return;
    }
    pointer = uint8_t(entry >> 8);
  }
}

std::shared_ptr<platform::MemoryView> Map(uint64_t physical, uint64_t* viewAddress) {
  *viewAddress = MapPhysicalRange(physical, kApertureBytes);
  if (*viewAddress == 0) return nullptr;
  return ViewOf(*viewAddress, kApertureBytes);
}

// --- detection walk ---

struct SavedRegister {
  uint32_t reg, andMask, orValue, saved;
};
// Registers a detection record asked to put back after the walk (one list for the process).
FixedList<SavedRegister>& SaveList() {
  static FixedList<SavedRegister> list;
  return list;
}

uint32_t ConfigRead(CFlash& ctx, uint16_t offset) {
  if (offset & 1) return ctx.ReadConfigByte(offset);
  if (offset & 2) return ctx.ReadConfigWord(offset);
  return ctx.ReadConfigDword(offset);
}

void ConfigWrite(CFlash& ctx, uint16_t offset, uint32_t value) {
  if (offset & 1)
    ctx.WriteConfigByte(offset, uint8_t(value));
  else if (offset & 2)
    ctx.WriteConfigWord(offset, uint16_t(value));
  else
    ctx.WriteConfigDword(offset, value);
}

bool IsDetectionKind(uint64_t kind) {
  return (kind >= kDetPciRmw && kind <= kDetRegCmp) ||
         (kind >= kDetRegSave && kind <= kDetSi2cW3Cmp);
}

struct Walk {
  CFlash& ctx;
  uint8_t matchIndex;
  uint64_t typeTableId;
  uint32_t matches = 0;

  void Match() {
    if (matches == matchIndex || ctx.asicClass == 6) ctx.deviceSelected = 1;
    ++matches;
  }

  // Runs the detection records after one ASIC record.
  void Run(const TableWord* r, const TableWord* end) {
    CGpioI2C& i2c = *BackendsFor(ctx)->gpioI2c;
    for (; RecordFits(r, end); r = NextRecord(r)) {
      DebugPrintf(ctx, 1, ".");
      uint64_t kind = KindOf(r);
      // Register offsets are taken whole: a table register above 0xFFFF is that register.
      uint32_t reg = uint32_t(Arg(r, 0));
      switch (kind) {
        case kDetPciRmw: {
          uint16_t off = uint16_t(Arg(r, 0));
          uint32_t v = ConfigRead(ctx, off);
          ConfigWrite(ctx, off, uint32_t(((v & Arg(r, 1)) | Arg(r, 2)) ^ Arg(r, 3)));
          break;
        }
        case kDetPciCmp: {
          uint64_t v = ConfigRead(ctx, uint16_t(Arg(r, 0))) & Arg(r, 1);
          bool in = Arg(r, 2) <= v && v <= Arg(r, 3);
          uint64_t result = Arg(r, 4);
          if (result == kDetInRangeGoOn) {
            if (!in) return;
            break;
          }
          if (!in) break;
          if (result == DET_PASS) {
            DebugPrintf(ctx, 1, "\n  pcicmp device is matched");
            Match();
          }
          return;
        }
        case kDetRegRmw: {
          unsigned s = (reg & 3) * 8;
          uint32_t v = ctx.ReadRegister(reg);
          uint32_t a = uint32_t(Arg(r, 1)) << s, o = uint32_t(Arg(r, 2)) << s;
          uint32_t x = uint32_t(Arg(r, 3)) << s;
          ctx.WriteRegister(reg, ((v & a) | o) ^ x);
          break;
        }
        case kDetRegCmp: {
          DelayMs(1);
          DebugPrintf(ctx, 1, "CFlash_SelectDevice REGCMP offset = %X, table_id = %X \n", reg,
                      unsigned(typeTableId));
          uint32_t v;
          if (typeTableId == 14) {
            DebugPrintf(ctx, 1, "CFlash_SelectDevice REGCMP tmd = 0 \n");
            v = 0;
          } else {
            v = ctx.ReadRegister(reg) >> ((reg & 3) * 8);
            DebugPrintf(ctx, 1, "CFlash_SelectDevice REGCMP tmd is read with value = %X \n", v);
          }
          DebugPrintf(ctx, 1, "CFlash_SelectDevice REGCMP offset register read = %X\n", v);
          uint64_t masked = v & Arg(r, 1);
          if (Arg(r, 2) <= masked && masked <= Arg(r, 3)) {
            if (Arg(r, 4) == DET_PASS) {
              DebugPrintf(ctx, 1, "\n  regcmp(%x %x %x %x %x) match", reg, unsigned(Arg(r, 1)),
                          unsigned(Arg(r, 2)), unsigned(Arg(r, 3)), unsigned(Arg(r, 4)));
              Match();
            }
            return;
          }
          break;
        }
        case kDetRegSave:
          SaveList().Add({reg, uint32_t(Arg(r, 1)), uint32_t(Arg(r, 2)), ctx.ReadRegister(reg)});
          break;
        case kDetSi2cCfg: {
          if (ctx.serialI2c != 1) return;
          i2c.SetTimingDefaults(500, 1, 256, 256);
          uint64_t lines[8];
          for (int i = 0; i < 8; ++i) lines[i] = Arg(r, i);
          i2c.SetLines(lines);
          break;
        }
        case kDetSi2cW1Cmp:
        case kDetSi2cW2Cmp:
        case kDetSi2cW3Cmp: {
          if (ctx.serialI2c != 1) return;
          int n = int(kind - kDetSi2cW1Cmp) + 1;
          uint8_t address[3];
          for (int i = 0; i < n; ++i) address[i] = uint8_t(Arg(r, i));
          i2c.SetAddressBytes(address, n);
          uint8_t byte = 0;
          if (!i2c.ReadProbeByte(&byte)) {
            if (ctx.forceI2cMatch == 1) {
              ctx.deviceSelected = 1;
              ctx.forceI2cMatch = 0;
              return;
            }
            break;
          }
          uint64_t masked = byte & Arg(r, n);
          if (Arg(r, n + 1) <= masked && masked <= Arg(r, n + 2)) {
            if (Arg(r, n + 3) == DET_PASS) {
              DebugPrintf(ctx, 1, "\n  si2cw%dcmp(%x %x %x %x %x", n, unsigned(Arg(r, 0)),
                          unsigned(Arg(r, n)), unsigned(Arg(r, n + 1)), unsigned(Arg(r, n + 2)),
                          unsigned(Arg(r, n + 3)));
              for (int i = 1; i < n; ++i) DebugPrintf(ctx, 1, " %x", unsigned(Arg(r, i)));
              DebugPrintf(ctx, 1, ") match");
              Match();
            }
            return;
          }
          break;
        }
        default:
          return;
      }
    }
  }
};

// The type-table entry that the strap selects: fills the ROM type fields.
void LookUpTypeEntry(CFlash& ctx, bool trace) {
  ctx.romType = TYPE_UNKNOWN;
  ctx.romTypeName = "unknown";
  ctx.subTableId = 0;
  if (!ctx.asicEntries) return;
  const TableWord* end = TableEnd(ActiveTypeTable(ctx));
  if (trace) DebugPrintf(ctx, 1, "  looking up type table");
  for (const TableWord* e = ctx.asicEntries; RecordFits(e, end); e = NextRecord(e)) {
    uint64_t kind = KindOf(e);
    if (kind != kTypeTableEntry && kind != kTypeTableEntry2) break;
    if (trace) DebugPrintf(ctx, 1, ".");
    if ((ctx.strapValue & Arg(e, 1)) == (Arg(e, 0) & Arg(e, 1))) {
      if (trace) DebugPrintf(ctx, 1, " match");
      const char* name = TextArg(e, 2);
      ctx.romTypeName = KeptName(name);
      ctx.romType = uint32_t(Arg(e, 3));
      ctx.romSize = uint32_t(Arg(e, 4));
      ctx.pageDelayMs = int32_t(Arg(e, 5));
      ctx.retryLimit = int32_t(Arg(e, 6));
      ctx.subTableId = kind == kTypeTableEntry2 ? Arg(e, 7) : 0;
      ctx.typeFromStrap = 1;
      break;
    }
  }
  if (trace) DebugPrintf(ctx, 1, "\n");
}

void ReadStrap(CFlash& ctx) {
  uint32_t v;
  if (ctx.asicClass == 7) {
    ctx.WriteRegister(0xA0, ctx.strapRegister);
    v = ctx.ReadRegister(0xA4);
  } else {
    v = ctx.ReadRegister(ctx.strapRegister);
  }
  ctx.strapValue = (v >> (ctx.strapShift % 32)) & ctx.strapMask;
}

void ClearPartFields(CFlash& ctx) {
  ctx.typeFromStrap = 0;
  ctx.parallelId = 0;
  ctx.parallelName.clear();
  ctx.spiPart = nullptr;
  ctx.spiPartName.clear();
  BackendsFor(ctx)->ForEachSpiEngine([](CGenSPI& e) { e.row = nullptr; });
  ctx.romSize = 0;
  ctx.subTable = nullptr;
  ctx.sectorSize = 0;
  ctx.eraseSize = 0;
  ctx.eraseAll = 0;
}

// Sizes and sub-tables that follow from the ROM type (step shared by open and detection).
void PrepareForType(CFlash& ctx, bool runOpenHook) {
  const TableWord* table = ActiveTypeTable(ctx);
  const TableWord* end = TableEnd(table);
  switch (ctx.romType) {
    case TYPE_TOLM_AT25F:
    case TYPE_TOLM_STM25P:
      ctx.sectorSize = 128;
      ctx.eraseSize = 0;
      ctx.eraseAll = 1;
      break;
    case TYPE_TOLM_SST:
      ctx.sectorSize = 0;
      ctx.eraseSize = 0;
      ctx.eraseAll = 1;
      break;
    case TYPE_SI2C:
    case TYPE_SII1930: {
      if (ctx.subTableId == 0) break;
      if (const TableWord* t = FindTypeRecordWithId(kI2cTable, ctx.subTableId, table, end)) {
        ctx.subTable = NextRecord(t);
        BackendsFor(ctx)->gpioI2c->LoadSequences(ctx.subTable, end);
      }
      break;
    }
    case TYPE_SWSPI:
    case TYPE_QUARNSPI:
    case TYPE_PELLAMSPI: {
      if (ctx.subTableId == 0 || !runOpenHook) break;
      if (const TableWord* t = FindTypeRecordWithId(kSwspiTable, ctx.subTableId, table, end)) {
        ctx.subTable = NextRecord(t);
        SelectBackend(ctx).LoadSoftwareSpi(ctx.subTable, end);
        CFlash::RunOpenHook(ctx, ctx.subTable);
      }
      break;
    }
    default:
      break;
  }
}

void IdentifySpiPart(CFlash& ctx) {
  CGenSPI& engine = SelectBackend(ctx);
  size_t index = engine.Detect(ctx.spiParts.data(), ctx.spiPartCount);
  if (index < ctx.spiPartCount) {
    const SpiPartRow& part = ctx.spiParts[index];
    engine.row = &part;
    ctx.spiPart = &part;
    ctx.spiPartName = KeptName(part.name);
    ctx.romSize = part.size;
    ctx.sectorSize = part.pageSize;
    if (part.commands[kSpiChipErase].opcode != 0) {
      ctx.eraseSize = ctx.romSize;
      ctx.eraseAll = 1;
    } else {
      ctx.eraseSize = 0;
      ctx.eraseAll = 0;
    }
  } else {
    engine.row = nullptr;
    ctx.spiPartName = ctx.romTypeName;
  }
}

void ApplyInit(CFlash& ctx, FixedList<InitEntry>& list) {
  for (InitEntry& e : list) {
    e.saved = ctx.ReadRegister(e.reg);
    DebugPrintf(ctx, 1, "  init [%04X] = (%08X & %08X) | %08X\n", e.reg, e.saved, e.initAnd,
                e.initOr);
    ctx.WriteRegister(e.reg, (e.saved & e.initAnd) | e.initOr);
  }
}

}  // namespace

bool MapRegisterBase(CFlash& ctx, uint8_t bus, uint8_t device, uint8_t function, bool map) {
  if (!map) {
    if (ctx.bus == 255 && ctx.device == 255 && ctx.function == 255) return false;
    UnmapPhysicalRange(ctx.registerBase, kApertureBytes);
    if (ctx.romBase != kNoRomAperture) UnmapPhysicalRange(ctx.romBase, kApertureBytes);
    ctx.registerWindow.reset();
    ctx.romWindow.reset();
    bool restored = true;
    if (ctx.savedCommand != 0xFFFF) restored = ctx.WriteConfigWord(4, ctx.savedCommand);
    if (ctx.savedRomBar != 0xFFFFFFFF)
      restored = ctx.WriteConfigDword(0x30, ctx.savedRomBar) && restored;
    if (!restored) DebugPrintf(ctx, 1, "configuration write failed\n");
    ctx.bus = ctx.device = ctx.function = 255;
    ctx.registerBase = ctx.romBase = 0;
    ctx.registerPhysical = ctx.romPhysical = 0;
    ctx.mappedRomBar = 0;
    ctx.savedRomBar = 0xFFFFFFFF;
    ctx.savedCommand = 0xFFFF;
    return false;
  }

  MapRegisterBase(ctx, 0, 0, 0, false);
  ctx.bus = bus;
  ctx.device = device;
  ctx.function = function;

  if (ctx.ReadConfigWord(0) == 0xFFFF) return false;
  uint8_t header[64];
  ctx.ReadConfigBlock(0, sizeof header, header);
  if (header[0x0B] != 3) {
    DebugPrintf(ctx, 1, "Not Display Class\n");
    return false;
  }
  ctx.savedCommand = hwaccess::GetLe16(header + 4);
  if (!ctx.WriteConfigWord(4, uint16_t(ctx.savedCommand | 2))) {
    // Memory decoding is what makes the apertures answer.
    MapRegisterBase(ctx, 0, 0, 0, false);
    DebugPrintf(ctx, 1, "configuration write failed\n");
    return false;
  }

  // Aligning moves BAR 2, so it has to happen before the aperture behind it is mapped.
  if (ctx.alignRegister == 1 && bus != 0) {
    AlignRegisterBar(ctx);
    hwaccess::PutLe32(header + 0x18, ctx.ReadConfigDword(0x18));
  }

  uint64_t bar = hwaccess::GetLe32(header + 0x24);
  if (bar == 0) {
    bar = hwaccess::GetLe32(header + 0x18);
    if (bar & 4) bar |= uint64_t(hwaccess::GetLe32(header + 0x1C)) << 32;
  }
  bar &= ~uint64_t(0xFFFF);
  if (bar != 0) {
    uint64_t view = 0;
    auto window = Map(bar, &view);
    if (window) {
      ctx.registerBase = view;
      ctx.registerPhysical = bar;
      ctx.registerWindow = std::move(window);
    }
  }
  if (ctx.registerBase == 0) {
    DebugPrintf(ctx, 1, "Reg Base Address cannot be found\n");
    return false;
  }

  ctx.deviceId = hwaccess::GetLe16(header + 2);
  if (HasNoRomAperture(ctx.deviceId)) {
    ctx.romBase = kNoRomAperture;
  } else {
    ctx.savedRomBar = hwaccess::GetLe32(header + 0x30);
    if ((ctx.savedRomBar & ~0xFu) < kLowRomBaseLimit) {
      uint32_t moved = (uint32_t(ctx.registerPhysical) & ~0x1FFFFu) ^ 0x80000u;
      ctx.WriteConfigWord(0x32, uint16_t(moved >> 16));
      ctx.WriteConfigWord(0x30, 0);
    }
    uint32_t romBar = ctx.ReadConfigDword(0x30);
    if (romBar != 0) {
      uint64_t physical = romBar & ~0x7FFu;
      uint64_t view = 0;
      auto window = Map(physical, &view);
      if (!window) {
        MapRegisterBase(ctx, 0, 0, 0, false);
        DebugPrintf(ctx, 1, "rom mapping error\n");
        return false;
      }
      ctx.romBase = view;
      ctx.romPhysical = physical;
      ctx.romWindow = std::move(window);
      ctx.mappedRomBar = romBar & ~1u;
      if (!ctx.WriteConfigByte(0x30, 1)) {
        MapRegisterBase(ctx, 0, 0, 0, false);
        DebugPrintf(ctx, 1, "rom mapping error\n");
        return false;
      }
    }
  }

  ctx.vendorId = hwaccess::GetLe16(header);
  ctx.subsystemId = hwaccess::GetLe16(header + 0x2E);
  ctx.subsystemVendorId = hwaccess::GetLe16(header + 0x2C);
  return true;
}

bool CFlash_SelectDevice(CFlash& ctx, uint8_t bus, uint8_t device, uint8_t function,
                         uint8_t matchIndex) {
  CFlash::CloseAccess(ctx);
  ctx.deviceSelected = 0;
  ctx.preserveCount = 0;
  ctx.commonInit.Clear();
  ctx.parallelInit.Clear();
  ctx.serialInit.Clear();
  ctx.writeEnable.Clear();
  ctx.writeDisable.Clear();
  BackendsFor(ctx)->ForEachSpiEngine([&](CGenSPI& e) {
    e.softwareSpi = ctx.softwareSpi;
    e.noAperture = ctx.noAperture;
  });

  DebugPrintf(ctx, 1, "CFlash_SelectDevice(%02X,%02X,%02X)\n", bus, device, function);
  if (!MapRegisterBase(ctx, bus, device, function, true)) {
    ctx.lastOk = 0;
    return false;
  }
  DebugPrintf(ctx, 1, "CFlash_SelectDevice(VendorId=%04X, DeviceId=%04X)\n", ctx.vendorId,
              ctx.deviceId);
  ctx.revisionId = ctx.ReadConfigByte(8);

  const TableWord* table = ActiveTypeTable(ctx);
  const TableWord* end = TableEnd(table);
  Walk walk{ctx, matchIndex, 0};
  const TableWord* asic = nullptr;
  uint64_t preserveId = 0;
  for (asic = FindTypeRecord(kAsic, table, end); asic;
       asic = FindTypeRecord(kAsic, NextRecord(asic), end)) {
    const char* name = TextArg(asic, 0);
    ctx.asicName = KeptName(name);
    ctx.asicClass = uint32_t(Arg(asic, 1));
    walk.typeTableId = Arg(asic, 2);
    ctx.strapRegister = uint16_t(Arg(asic, 3));
    ctx.strapShift = uint32_t(Arg(asic, 4));
    ctx.strapMask = uint32_t(Arg(asic, 5));
    preserveId = Arg(asic, 6);

    bool excluded = false;
    for (uint32_t i = 0; i < ctx.excludedClassCount && i < kListCapacity; ++i)
      if (ctx.excludedClasses[i] == ctx.asicClass) excluded = true;
    if (excluded) continue;

    DebugPrintf(ctx, 1, "  check for %s ", ctx.asicName.c_str());
    walk.Run(NextRecord(asic), end);
    DebugPrintf(ctx, 1, "\n");
    for (const SavedRegister& s : SaveList())
      ctx.WriteRegister(s.reg, (s.saved & s.andMask) | s.orValue);
    SaveList().Clear();
    if (ctx.deviceSelected == 1) break;
  }

  if (ctx.deviceSelected != 1 || (ctx.asicClass == 6 && matchIndex != 0)) {
    MapRegisterBase(ctx, 0, 0, 0, false);
    ctx.deviceSelected = 0;
    ctx.error = kErrorFailed;
    ctx.lastOk = 0;
    return false;
  }

  BackendSet& backends = *BackendsFor(ctx);
  backends.smnEngine->asicClass = ctx.asicClass;
  backends.smnEngine->hookIndex = ctx.asicClass;
  uint32_t c = ctx.asicClass;
  if (c == 13 || c == 14 || (c >= 16 && c <= 20)) SetIndirectPair(ctx, 0x208, 0x20C);

  const TableWord* r = NextRecord(asic);
  while (RecordFits(r, end) && IsDetectionKind(KindOf(r))) r = NextRecord(r);
  auto word = [&](int i) -> unsigned { return r + i < end ? unsigned(r[i]) : 0u; };
  DebugPrintf(ctx, 1, "  init table: %08X %08X %08X %08X %08X\n", word(0), word(1), word(2),
              word(3), word(4));
  for (; RecordFits(r, end) && KindOf(r) >= kPinit && KindOf(r) <= kWrdis; r = NextRecord(r)) {
    uint64_t kind = KindOf(r);
    if (kind <= kCinit) {
      InitEntry e{uint32_t(Arg(r, 0)), 0,
                  uint32_t(Arg(r, 1)), uint32_t(Arg(r, 2)),
                  uint32_t(Arg(r, 3)), uint32_t(Arg(r, 4))};
      (kind == kPinit ? ctx.parallelInit : kind == kSinit ? ctx.serialInit : ctx.commonInit).Add(e);
    } else {
      WriteEntry e{uint32_t(Arg(r, 0)) & 0xFFFF, uint32_t(Arg(r, 1)), uint32_t(Arg(r, 2))};
      (kind == kWrena ? ctx.writeEnable : ctx.writeDisable).Add(e);
    }
  }

  ctx.asicEntries = nullptr;
  DebugPrintf(ctx, 1, "  search for type table(%x)\n", unsigned(walk.typeTableId));
  for (const TableWord* t = FindTypeRecord(kTypeTable, table, end); t;
       t = FindTypeRecord(kTypeTable, NextRecord(t), end)) {
    DebugPrintf(ctx, 1, "    found type table(%x)\n", unsigned(Arg(t, 0)));
    if (Arg(t, 0) == walk.typeTableId) {
      ctx.asicEntries = NextRecord(t);
      break;
    }
  }
  if (!ctx.asicEntries) {
    MapRegisterBase(ctx, 0, 0, 0, false);
    ctx.deviceSelected = 0;
    ctx.lastOk = 0;
    return false;
  }

  if (preserveId != 0) {
    DebugPrintf(ctx, 1, "  search for preserve table(%x)\n", unsigned(preserveId));
    const TableWord* found = nullptr;
    for (const TableWord* t = FindTypeRecord(kPreserveTable, table, end); t;
         t = FindTypeRecord(kPreserveTable, NextRecord(t), end)) {
      DebugPrintf(ctx, 1, "    found preserve table(%x)\n", unsigned(Arg(t, 0)));
      if (Arg(t, 0) == preserveId) {
        found = t;
        break;
      }
    }
    if (!found) {
      MapRegisterBase(ctx, 0, 0, 0, false);
      ctx.deviceSelected = 0;
      ctx.lastOk = 0;
      return false;
    }
    for (const TableWord* b = NextRecord(found);
         RecordFits(b, end) && KindOf(b) == kPreserveByte && ctx.preserveCount < kListCapacity;
         b = NextRecord(b)) {
      ctx.preserveOffsets[ctx.preserveCount] = uint32_t(Arg(b, 0));
      ctx.preserveMasks[ctx.preserveCount] = uint8_t(Arg(b, 1));
      ++ctx.preserveCount;
      DebugPrintf(ctx, 1, "      byte %X, %X\n", unsigned(Arg(b, 0)), unsigned(Arg(b, 1)));
    }
  }

  ctx.deviceSelected = 1;
  ctx.lastOk = 1;
  return true;
}

bool CFlash::OpenAccess(CFlash& ctx) {
  if (ctx.accessOpen == 1) {
    ctx.lastOk = 1;
    return true;
  }
  DebugPrintf(ctx, 1, "CFlash::OpenAccess() begins\n");
  ClearPartFields(ctx);
  if (ctx.deviceSelected != 1) {
    DebugPrintf(ctx, 1, "device not selected");
    ctx.error = kErrorFailed;
    ctx.lastOk = 0;
    return false;
  }
  ReadStrap(ctx);
  LookUpTypeEntry(ctx, true);
  PrepareForType(ctx, true);

  bool enabled = ctx.WriteConfigDword(4, uint32_t(ctx.savedCommand) | 3);
  // Decoding goes on at the base the window was mapped at (which may have been moved away
  // from the saved one); a device whose ROM base register was never read is left alone.
  if (ctx.mappedRomBar != 0)
    enabled = ctx.WriteConfigDword(0x30, ctx.mappedRomBar | 1) && enabled;
  else if (ctx.savedRomBar != 0xFFFFFFFF)
    enabled = ctx.WriteConfigDword(0x30, ctx.savedRomBar | 1) && enabled;
  // Without memory and ROM decoding every later access would read the bus's idle level.
  if (!enabled) {
    DebugPrintf(ctx, 1, "configuration write failed\n");
    // The open hook has run; its counterpart puts back what it changed.
    CFlash::RunCloseHook(ctx);
    // Nothing of the type entry holds for a ROM that cannot be reached: its size above all,
    // which may be smaller than the part, must not pass for the ROM's.
    ClearPartFields(ctx);
    ctx.error = kErrorFailed;
    ctx.lastOk = 0;
    return false;
  }

  ApplyInit(ctx, ctx.commonInit);
  if (ctx.romType == TYPE_PARALLEL)
    ApplyInit(ctx, ctx.parallelInit);
  else if (ctx.romType >= TYPE_TOLM_AT25F && ctx.romType <= TYPE_TOLM_SST)
    ApplyInit(ctx, ctx.serialInit);

  if (IsSpiType(ctx.romType)) IdentifySpiPart(ctx);

  DebugPrintf(ctx, 1, "CFlash::openAccess() ends\n");
  ctx.accessOpen = 1;
  ctx.lastOk = 1;
  return true;
}

bool CFlash::DetectType(CFlash& ctx) {
  DebugPrintf(ctx, 1, "CFlash::DetectType() begins\n");
  ctx.strapValue = 0xFFFFFFFF;
  if (ctx.accessOpen == 1) {
    ClearPartFields(ctx);
    if (ctx.deviceSelected != 1) {
      ctx.error = kErrorFailed;
      ctx.lastOk = 0;
      return false;
    }
    ReadStrap(ctx);
    LookUpTypeEntry(ctx, false);
  } else {
    if (!OpenAccess(ctx)) return false;
    ctx.subTableId = 0;
  }

  switch (ctx.romType) {
    case TYPE_PARALLEL: {
      ctx.romSize = 0;
      ctx.sectorSize = 0;
      ctx.eraseAll = 1;
      CParallelFlash& parallel = *BackendsFor(ctx)->parallel;
      const TableWord* table = ActiveTypeTable(ctx);
      const TableWord* end = TableEnd(table);
      for (uint8_t chip = 0; chip < 2; ++chip) {
        parallel.swizzled = chip != 0;
        ctx.parallelId = parallel.ReadId();
        for (const TableWord* p = FindTypeRecord(kParallel, table, end); p;
             p = FindTypeRecord(kParallel, NextRecord(p), end)) {
          if ((Arg(p, 0) & 0xFFFF) != ctx.parallelId) continue;
          const char* name = TextArg(p, 1);
          ctx.parallelName = KeptName(name);
          ctx.romSize = Arg(p, 2);
          ctx.sectorSize = Arg(p, 3);
          if (ctx.sectorSize != 0) {
            ctx.eraseSize = ctx.sectorSize;
            ctx.eraseAll = 0;
          }
          break;
        }
        if (ctx.romSize != 0) {
          ctx.parallelChip = chip;
          break;
        }
      }
      break;
    }
    case TYPE_TOLM_AT25F:
    case TYPE_TOLM_STM25P:
    case TYPE_TOLM_SST:
    case TYPE_SI2C:
    case TYPE_SII1930:
      PrepareForType(ctx, false);
      break;
    case TYPE_SWSPI:
    case TYPE_QUARNSPI:
    case TYPE_PELLAMSPI:
      IdentifySpiPart(ctx);
      break;
    default:
      break;
  }
  DebugPrintf(ctx, 1, "CFlash::DetectType() ends\n");
  ctx.lastOk = 1;
  return true;
}

uint64_t CFlash::BIOSSize(CFlash& ctx, uint64_t offset, const uint8_t* buffer,
                          uint64_t bufferLength) {
  ctx.lastOk = 0;
  DebugPrintf(ctx, 1, "CFlash::BIOSSize() begins\n");
  if (ctx.asicClass == 6) {
    ctx.lastOk = 1;
    // Without a buffer the chip's firmware header is not read: its size is not known.
    if (!buffer || bufferLength < 2) return 0;
    return buffer[0] == 0xAA && buffer[1] == 0x55 ? ctx.romSize : 0;
  }
  uint8_t local[52];
  const uint8_t* header = nullptr;
  uint64_t headerBytes = sizeof local;
  if (buffer) {
    // An offset at or past the buffer's end has no header to read.
    if (offset >= bufferLength) return 0;
    header = buffer + offset;
    headerBytes = std::min<uint64_t>(headerBytes, bufferLength - offset);
  } else if (IsSpiType(ctx.romType)) {
    if (!ctx.spiPart) return 0;
    if (SelectBackend(ctx).Read(offset, sizeof local, local, false) < sizeof local) return 0;
    header = local;
  } else {
    if (!HasRomAperture(ctx) || offset + sizeof local >= ctx.romSize) return 0;
    if (ctx.ReadRomBlock(offset, sizeof local, local) < sizeof local) return 0;
    header = local;
  }
  ctx.lastOk = 1;
  DebugPrintf(ctx, 1, "CFlash::BiosSize() ends\n");
  return RomImageLength(header, size_t(headerBytes));
}

}  // namespace flash
