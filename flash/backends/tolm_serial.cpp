#include "flash/backends/tolm_serial.h"

#include <algorithm>
#include <array>
#include <vector>

#include "flash/flash_context.h"
#include "hwaccess/hwaccess.h"

namespace flash {
namespace {

constexpr uint32_t kCntl[2] = {kSepromCntl1, kSepromCntl2};
constexpr uint32_t kWordBase = 0x9000000;  // bits 24-31 of every control word written
constexpr uint32_t kKeptBit = 0x400;
constexpr uint32_t kBusyBits = 0x1100;
constexpr uint32_t kPageTransfer = 0x200, kAddressByte = 0x2000;
constexpr uint32_t kKindPlain = 0x01, kKindWriteDisable = 0x02, kKindWriteStatus = 0x08,
                   kKindReadStatus = 0x10;
constexpr uint8_t kWren = 0x06, kWrdi = 0x04, kRdsr = 0x05, kWrsr = 0x01, kEwsr = 0x50,
                  kSectorErase = 0xD8;
constexpr uint8_t kWip = 0x01, kWel = 0x02;
constexpr uint32_t kOpcodeField = 0xFF00FFFF;
// Reading the range that protection level 1 leaves open.
constexpr uint64_t kLevel1Readable = 0x18000;
constexpr uint64_t kLevel1Unerased = 0x8000;
constexpr uint64_t kCompareChunk = 4096;

}  // namespace

template <class Base>
template <class F>
bool SepromSerial<Base>::PollUntil(F&& idle) {
  const uint32_t factor = std::max<uint32_t>(tfactor, 1);
  for (uint64_t i = 0; i < uint64_t(factor) * 1000; ++i)
    if (idle()) return true;
  CFlash& ctx = *this->ctx;
  const uint32_t start = ctx.GetTimeMs();
  while (uint32_t(ctx.GetTimeMs() - start) < factor * kPollMsPerFactor)
    if (idle()) return true;
  return false;
}

template <class Base>
uint32_t SepromSerial<Base>::PollControllerIdle() {
  uint32_t v = 0;
  PollUntil([&] {
    v = RdSepromCntl(0);
    return (v & kBusyBits) == 0;
  });
  return v;
}

template <class Base>
uint32_t SepromSerial<Base>::RunCommand(uint32_t c, uint32_t d, uint32_t cntl1, uint32_t cntl2,
                                        uint8_t value) {
  WrSepromCntl(0, cntl1);
  WrSepromCntl(1, cntl2);
  RdSepromCntl(1);
  this->ctx->WriteRomByte(0, value);
  PollControllerIdle();
  WrSepromCntl(1, d);
  WrSepromCntl(0, c);
  return RdSepromCntl(0) & kBusyBits;
}

template <class Base>
template <class F>
uint64_t SepromSerial<Base>::EraseTries(F&& attempt) {
  this->retryCount = 0;
  uint64_t r = 0;
  for (uint32_t i = 0; i <= this->retryLimit; ++i) {
    if (i > 0) ++this->retryCount;
    if (attempt(r)) break;
  }
  return r;
}

template <class Base>
uint32_t SepromSerial<Base>::RdSepromCntl(int index) {
  return this->ctx->ReadRegister(kCntl[index & 1]);
}

template <class Base>
void SepromSerial<Base>::WrSepromCntl(int index, uint32_t value) {
  this->ctx->WriteRegister(kCntl[index & 1], value);
}

template <class Base>
bool SepromSerial<Base>::ExeCommand(uint32_t kind, uint8_t opcode) {
  CFlash& ctx = *this->ctx;
  DebugPrintf(ctx, 1, "CTolmSerial::ExeCommand(%X,%X) begins\n", kind, unsigned(opcode));
  const uint32_t c = RdSepromCntl(0), d = RdSepromCntl(1);
  // A status write must follow its enable command directly, so it goes without the idle cycle.
  if (!(kind == kKindWriteStatus && opcode == kWrsr)) {
    WrSepromCntl(0, kWordBase | (c & kKeptBit));
    ctx.ReadRomByte(0);
    ctx.WriteRomByte(0, 0);
  }
  const uint32_t busy = RunCommand(c, d, kWordBase | kind | (c & kKeptBit),
                                   (d & kOpcodeField) | uint32_t(opcode) << 16, 0);
  DebugPrintf(ctx, 1, "CTolmSerial::ExeCommand() %X ends\n", busy);
  return busy == 0;
}

template <class Base>
uint8_t SepromSerial<Base>::PollStatus(uint8_t value, uint8_t mask) {
  CFlash& ctx = *this->ctx;
  DebugPrintf(ctx, 1, "CTolmSerial::PollStatus(%X,%X) begins\n", unsigned(value), unsigned(mask));
  const uint32_t c = RdSepromCntl(0), d = RdSepromCntl(1);
  ctx.ReadRomByte(0);
  const uint32_t e = (c & kKeptBit) | kWordBase | kKindReadStatus;
  WrSepromCntl(0, e);
  WrSepromCntl(1, (d & kOpcodeField) | uint32_t(kRdsr) << 16);
  RdSepromCntl(1);
  uint8_t s = 0;
  bool first = true;
  auto matches = [&] {
    if (!first) {
      WrSepromCntl(0, e);
      RdSepromCntl(0);
    }
    first = false;
    s = ctx.ReadRomByte(0);
    return (s & mask) == (value & mask);
  };
  // A mask of 0 matches at once: a single status read.
  PollUntil(matches);
  WrSepromCntl(1, d);
  WrSepromCntl(0, c);
  RdSepromCntl(1);
  DebugPrintf(ctx, 1, "CTolmSerial::PollStatus() %X ends\n", unsigned(s));
  return s;
}

template <class Base>
uint8_t SepromSerial<Base>::GetBlockProtect() {
  return uint8_t((ReadStatus() >> 2) & 3);
}

template <class Base>
bool SepromSerial<Base>::ClearBlockProtect() {
  if (GetBlockProtect() == 0) return true;
  WriteStatusRegister(0);
  return GetBlockProtect() == 0;
}

template <class Base>
bool SepromSerial<Base>::WriteEnable() {
  CFlash& ctx = *this->ctx;
  if (!ExeCommand(kKindPlain, kWren)) {
    DebugPrintf(ctx, 1, "timeout polling ASIC idle after write enable\n");
    ctx.error = 5;
    return false;
  }
  const uint8_t s = PollStatus(kWel, kWip | kWel);
  if (s & kWip) {
    DebugPrintf(ctx, 1, "timeout polling ROM idle after write enable\n");
    ctx.error = 6;
    return false;
  }
  if (s & kWel) return true;
  DebugPrintf(ctx, 1, "write enable not set (status = %02xh)\n", unsigned(s));
  ctx.error = 7;
  ctx.errorAddress = s;
  return false;
}

template <class Base>
bool SepromSerial<Base>::WriteDisable() {
  CFlash& ctx = *this->ctx;
  if (!ExeCommand(kKindWriteDisable, kWrdi)) {
    DebugPrintf(ctx, 1, "ASIC not idle after write disable\n");
    ctx.error = 8;
    return false;
  }
  const uint8_t s = PollStatus(0, kWip | kWel);
  if (s & kWip) {
    DebugPrintf(ctx, 1, "ROM not idle after write disable\n");
    ctx.error = 9;
    return false;
  }
  if (s & kWel) {
    DebugPrintf(ctx, 1, "write enable not reset\n");
    ctx.error = 10;
    return false;
  }
  return true;
}

template <class Base>
bool SepromSerial<Base>::WriteStatusRegister(uint8_t value) {
  CFlash& ctx = *this->ctx;
  DebugPrintf(ctx, 1, "CTolmSerial::WriteStatusRegister(%X) begins\n", unsigned(value));
  if (!WriteEnable()) return false;
  const uint32_t c = RdSepromCntl(0), d = RdSepromCntl(1);
  const uint32_t busy = RunCommand(c, d, (c & kKeptBit) | kWordBase | kKindWriteStatus,
                                   (d & kOpcodeField) | uint32_t(kWrsr) << 16, value);
  if (!WriteDisable()) return false;
  DebugPrintf(ctx, 1, "CTolmSerial::WriteStatusRegister %X ends\n", busy);
  if (value & kWel) WriteEnable();
  return true;
}

template <class Base>
bool SepromSerial<Base>::PageCommand(const uint8_t* data, uint64_t address, uint64_t length,
                                     uint32_t cntl1) {
  CFlash& ctx = *this->ctx;
  const uint32_t c = RdSepromCntl(0);
  WrSepromCntl(0, cntl1 | (c & kKeptBit));
  RdSepromCntl(0);
  ctx.WriteRomBlock(address, length, data);
  RdSepromCntl(0);
  if (this->delayMs > 1) DelayMs(this->delayMs);
  const uint32_t v = PollControllerIdle();
  WrSepromCntl(0, c);
  return (v & kBusyBits) == 0;
}

template <class Base>
uint64_t SepromSerial<Base>::Verify(const uint8_t* data, uint64_t address, uint64_t length) {
  CFlash& ctx = *this->ctx;
  ctx.ReadRomByte(0);
  std::array<uint8_t, kCompareChunk> read{};
  uint64_t matched = 0;
  while (matched < length) {
    const uint64_t n = std::min<uint64_t>(kCompareChunk, length - matched);
    const uint64_t got = ctx.ReadRomBlock(address + matched, n, read.data());
    for (uint64_t i = 0; i < std::min(n, got); ++i) {
      if (read[i] != (data ? data[matched] : 0xFF)) return matched;
      ++matched;
    }
    if (got < n) break;  // what the window did not deliver does not match
  }
  return matched;
}

template <class Base>
uint64_t SepromSerial<Base>::Write(const uint8_t* data, uint64_t address, uint64_t length) {
  CFlash& ctx = *this->ctx;
  tfactor = 1;
  this->retryCount = 0;
  const bool paged = this->pageSize > 1;
  const uint64_t unit = paged ? this->pageSize : 1;
  const uint32_t base = paged ? kWordBase | kPageTransfer : kWordBase;
  uint64_t done = 0;
  while (done < length) {
    ctx.error = kErrorNone;
    const uint64_t a = address + done;
    const uint64_t n = std::min(unit - a % unit, length - done);
    uint64_t reached = done;
    if (!WriteEnable()) {
      // error code and message are WriteEnable's
    } else if (!PageCommand(data + done, a, n, base | uint32_t(n - 1) << 16)) {
      DebugPrintf(ctx, 1, "ASIC not idle after rom write\n");
      ctx.error = 11;
    } else if (PollStatus(0, kWip) & kWip) {
      DebugPrintf(ctx, 1, "ROM not idle after write\n");
      ctx.error = 12;
    } else {
      const uint64_t m = Verify(data + done, a, n);
      if (m >= n) {
        done += n;
        continue;
      }
      ctx.error = 13;
      DebugPrintf(ctx, 1, "seprom_cntl1 = %x, addr = %X\n", RdSepromCntl(0), unsigned(a));
      std::vector<uint8_t> back(n, 0xFF);
      ctx.ReadRomBlock(a, n, back.data());
      for (uint64_t i = 0; i < n; ++i)
        DebugPrintf(ctx, 1, "%02X,%02X   ", unsigned(data[done + i]), unsigned(back[i]));
      DebugPrintf(ctx, 1, "\n");
      ctx.errorAddress = a + m;
      ctx.errorWritten = data[done + m];
      ctx.errorRead = back[m];
      DebugPrintf(ctx, 1, "write error at 0x%X, wr[%08X], rd[%08X]\n", unsigned(a + m),
                  ctx.errorWritten, ctx.errorRead);
      reached = done + m;
    }
    if (++this->retryCount > this->retryLimit) return reached;
  }
  // The tries of the closing write disable are counted like the chunks' ones, so a ROM that
  // keeps refusing it cannot hold the write for ever.
  while (!WriteDisable() && this->retryCount <= this->retryLimit) {
    ++this->retryCount;
    ctx.error = kErrorNone;
  }
  return done;
}

template <class Base>
bool SepromSerial<Base>::SectorErase(uint32_t sector) {
  CFlash& ctx = *this->ctx;
  for (uint32_t attempt = 0; attempt <= this->retryLimit; ++attempt) {
    ctx.error = kErrorNone;
    if (!WriteEnable()) continue;
    const uint32_t c = RdSepromCntl(0), d = RdSepromCntl(1);
    const uint32_t busy =
        RunCommand(c, d, (c & kKeptBit) | kWordBase | kAddressByte,
                   (d & 0xF000FFFF) | uint32_t(kSectorErase) << 16 | sector << 24, 0);
    tfactor = 10;
    const uint8_t s = PollStatus(0, kWip);
    if (!(s & kWip) && WriteDisable()) return busy == 0;
  }
  return false;
}

template <class Base>
uint64_t SepromSerial<Base>::ChipErase(uint8_t opcode) {
  CFlash& ctx = *this->ctx;
  ctx.error = kErrorNone;
  tfactor = 1;
  if (!WriteEnable()) return 0;
  if (!ExeCommand(kKindPlain, opcode)) {
    DebugPrintf(ctx, 1, "timeout polling ASIC idle after bulk erase\n");
    ctx.error = 2;
    return 0;
  }
  tfactor = 10;
  if (PollStatus(0, kWip) & kWip) {
    DebugPrintf(ctx, 1, "timeout polling ROM idle after bulk erase\n");
    ctx.error = 3;
    return 0;
  }
  const uint64_t blank = Verify(nullptr, 0, this->romSize);
  if (blank < this->romSize) {
    DebugPrintf(ctx, 1, "data not erased\n");
    ctx.error = 4;
  }
  return blank;
}

template <class Base>
uint64_t SepromSerial<Base>::BulkEraseAt25f() {
  return EraseTries([&](uint64_t& r) {
    r = ChipErase(0x62);
    return r >= this->romSize;
  });
}

template <class Base>
uint64_t SepromSerial<Base>::BulkEraseSst() {
  CFlash& ctx = *this->ctx;
  return EraseTries([&](uint64_t& r) {
    ctx.error = kErrorNone;
    if (ReadStatus() & 0x0C) {
      if (!ExeCommand(kKindPlain, kEwsr)) {
        DebugPrintf(ctx, 1, "timeout polling ASIC idle after EWSR\n");
        ctx.error = 15;
        return false;
      }
      if (!ExeCommand(kKindWriteStatus, kWrsr)) {
        DebugPrintf(ctx, 1, "timeout polling ASIC idle after WRSR\n");
        ctx.error = 15;
        return false;
      }
      if (GetBlockProtect() != 0) {
        DebugPrintf(ctx, 1, "cannot disable block protection\n");
        ctx.error = 16;
        return false;
      }
    }
    r = ChipErase(0x60);
    return r >= this->romSize;
  });
}

template <class Base>
uint64_t SepromSerial<Base>::BulkEraseStm25p() {
  CFlash& ctx = *this->ctx;
  const uint64_t size = this->romSize;
  return EraseTries([&](uint64_t& r) {
    ctx.error = kErrorNone;
    const uint8_t level = GetBlockProtect();
    if (level == 0) {
      r = ChipErase(0xC7);
      return r == size;
    }
    // Protected parts are erased sector by sector around what protection covers.
    uint64_t floor = size;
    if (size <= 0x10000) {
      SectorErase(0);
      SectorErase(1);
    } else {
      if (level != 1) {
        // Nothing is erased: said so rather than left as a bare zero.
        DebugPrintf(ctx, 1, "cannot disable block protection\n");
        ctx.error = 16;
        r = 0;
        return true;
      }
      SectorErase(0);
      SectorErase(1);
      SectorErase(2);
      floor = size - kLevel1Unerased;
    }
    const uint64_t blank = Verify(nullptr, 0, size);
    if (blank < floor) {
      DebugPrintf(ctx, 1, "data not erased\n");
      ctx.error = 4;
      r = blank;
      return true;
    }
    r = size;
    return true;
  });
}

template <class Base>
uint64_t SepromSerial<Base>::Read(uint8_t* buffer, uint64_t address, uint64_t length) {
  if (address + length > this->romSize || address + length < address) return 0;
  const uint64_t limit = GetBlockProtect() == 1 ? kLevel1Readable : ~uint64_t(0);
  const uint64_t below = address >= limit ? 0 : std::min(length, limit - address);
  if (below > 0 && this->ctx->ReadRomBlock(address, below, buffer) < below) return 0;
  std::fill(buffer + below, buffer + length, uint8_t(0xFF));
  return length;
}

template class SepromSerial<CTolmSerial>;
template class SepromSerial<CMarrowSerial>;

uint32_t MarrowSerialRom::RdSepromCntl(int index) {
  CFlash& c = *ctx;
  DebugPrintf(c, 1, "CMarrowSerial::RdSepromCntl(%d) begins\n", index);
  c.WriteRegister(kBridgeIndex, kCntl[index & 1]);
  const uint32_t v = c.ReadRegister(kBridgeData);
  c.WriteRegister(kBridgeIndex, kBridgeParkedIndex);
  DebugPrintf(c, 1, "CMarrowSerial::RdSepromCntl1(%d) %X ends\n", index, v);
  return v;
}

void MarrowSerialRom::WrSepromCntl(int index, uint32_t value) {
  CFlash& c = *ctx;
  DebugPrintf(c, 1, "CMarrowSerial::WrSepromCntl(%d, %X) begins\n", index, value);
  c.WriteRegister(kBridgeIndex, kCntl[index & 1]);
  c.WriteRegister(kBridgeData, value);
  c.WriteRegister(kBridgeIndex, kBridgeParkedIndex);
  DebugPrintf(c, 1, "CMarrowSerial::WrSepromCntl1(%d, %X) ends\n", index, value);
}

uint64_t MarrowSerialRom::Read(uint8_t* buffer, uint64_t address, uint64_t length) {
  if (address + length > romSize || address + length < address) return 0;
  return ctx->ReadRomBlock(address, length, buffer) < length ? 0 : length;
}

}  // namespace flash
