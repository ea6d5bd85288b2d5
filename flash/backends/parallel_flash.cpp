#include "flash/backends/parallel_flash.h"

#include "flash/flash_context.h"
#include "hwaccess/hwaccess.h"

namespace flash {
namespace {

constexpr int32_t kErrorEraseIncomplete = 3;
constexpr int32_t kErrorEraseUnverified = 4;
constexpr int32_t kErrorWriteIncomplete = 13;

constexpr uint16_t kUnlock1 = 0x5555, kUnlock2 = 0x2AAA;
constexpr uint8_t kIdEntry = 0x90, kIdExit = 0xF0, kProgram = 0xA0, kEraseSetup = 0x80,
                  kChipErase = 0x10;

constexpr int kReadBackTries = 1001;
constexpr int kErasePolls = 121;
constexpr uint32_t kErasePollMs = 50, kEraseStartMs = 500, kIdModeMs = 10;
// The longest a chip erase may take by the erase's own wait: a read waits as long for the chip.
constexpr uint32_t kReadyLimitMs = kEraseStartMs + kErasePolls * kErasePollMs;
constexpr uint32_t kReadyPollLimit = 50000000;

// The boards' line order: bit j of an aperture byte carries bit kDataOrder[j] of the value,
// bit k of an aperture address carries bit kAddressOrder[k] of the chip address.
constexpr uint8_t kDataOrder[8] = {1, 2, 4, 16, 32, 64, 128, 8};
constexpr uint16_t kAddressOrder[16] = {2,      4,    8, 16,  32,     64,   128,  4096,
                                        0x4000, 8192, 1, 256, 0x8000, 1024, 2048, 512};

}  // namespace

CJedecParallelFlash::CJedecParallelFlash(CFlash* owner) : CParallelFlash(owner) {
  BuildTables();
}

void CJedecParallelFlash::BuildTables() {
  for (unsigned i = 0; i < 256; ++i) {
    uint8_t d = uint8_t(i);
    uint16_t hi = uint16_t(i << 8), lo = uint16_t(i);
    if (swizzled) {
      d = 0;
      hi = lo = 0;
      for (unsigned j = 0; j < 8; ++j)
        if (i & kDataOrder[j]) d = uint8_t(d | 1u << j);
      for (unsigned k = 0; k < 16; ++k) {
        if ((i << 8) & kAddressOrder[k]) hi = uint16_t(hi | 1u << k);
        if (i & kAddressOrder[k]) lo = uint16_t(lo | 1u << k);
      }
    }
    dataMap[i] = d;
    addrHi[i] = hi;
    addrLo[i] = lo;
  }
  for (unsigned i = 0; i < 256; ++i) dataUnmap[dataMap[i]] = uint8_t(i);
}

uint32_t CJedecParallelFlash::Aperture(uint16_t chipAddress) const {
  return uint32_t(addrHi[chipAddress >> 8] | addrLo[chipAddress & 0xFF]);
}

void CJedecParallelFlash::Command(uint16_t chipAddress, uint8_t value) {
  ctx->WriteRomByte(Aperture(chipAddress), dataMap[value]);
}

void CJedecParallelFlash::Unlock() {
  Command(kUnlock1, 0xAA);
  Command(kUnlock2, 0x55);
}

void CJedecParallelFlash::Pause() {
  for (uint32_t i = 0; i < delayMs; ++i) ctx->GetTimeMs();
}

uint16_t CJedecParallelFlash::ReadId() {
  BuildTables();
  if (!HasRomAperture(*ctx)) return 0xFFFF;
  Unlock();
  Command(kUnlock1, kIdEntry);
  DelayMs(delayMs + kIdModeMs);
  // The chip drives its ID on its own lines: a permuted board delivers the bits permuted, so
  // they are decoded through the inverse of the map that encodes command bytes.
  uint8_t maker = dataUnmap[ctx->ReadRomByte(Aperture(0))];
  uint8_t device = dataUnmap[ctx->ReadRomByte(Aperture(1))];
  Unlock();
  Command(kUnlock1, kIdExit);
  DelayMs(delayMs + kIdModeMs);
  return uint16_t(device << 8 | maker);
}

uint64_t CJedecParallelFlash::BulkErase() {
  BuildTables();
  retryCount = 0;
  if (!HasRomAperture(*ctx)) {
    ctx->error = kErrorNoAperture;
    return 0;
  }
  // Detection found no part: there is no size to check and no known command set to send.
  if (romSize == 0) {
    ctx->error = kErrorEraseUnverified;
    return 0;
  }
  uint64_t blank = 0;
  for (uint32_t attempt = 0; attempt <= retryLimit; ++attempt) {
    retryCount = attempt;
    ctx->error = kErrorEraseUnverified;
    blank = 0;
    if (pageSize == 0 && eraseSize == 0) {
      const uint16_t id = ReadId();
      if (delayMs) DelayMs(delayMs);
      Unlock();
      Command(kUnlock1, kEraseSetup);
      Unlock();
      Command(kUnlock1, kChipErase);
      DelayMs(delayMs + kEraseStartMs);
      // While the erase runs the chip answers status, not its ID.
      bool done = ReadId() == id;
      for (int i = 0; !done && i < kErasePolls; ++i) {
        DelayMs(kErasePollMs);
        done = ReadId() == id;
      }
      if (!done) {
        DebugPrintf(*ctx, 1, "bulk erase not completed.\n");
        ctx->error = kErrorEraseIncomplete;
        continue;
      }
    }
    while (blank < romSize && ctx->ReadRomByte(blank) == 0xFF) ++blank;
    if (blank == romSize) {
      ctx->error = kErrorNone;
      break;
    }
  }
  return blank;
}

uint64_t CJedecParallelFlash::Read(uint8_t* buffer, uint64_t address, uint64_t length) {
  BuildTables();
  if (length > romSize || address > romSize - length) return 0;
  if (length == 0) return 0;
  // A chip busy with a program or an erase answers every read with its status (DQ6 toggling
  // from read to read), not with the array: wait until two reads agree.
  if (!WaitUntilReadable(address)) {
    DebugPrintf(*ctx, 1, "rom busy, nothing read\n");
    ctx->error = kErrorFailed;
    return 0;
  }
  return ctx->ReadRomBlock(address, length, buffer);
}

bool CJedecParallelFlash::WaitUntilReadable(uint64_t address) {
  const uint32_t start = ctx->GetTimeMs();
  uint8_t last = ctx->ReadRomByte(address);
  // Bounded in reads as well, should the clock stand still.
  for (uint32_t polls = 0; polls < kReadyPollLimit; ++polls) {
    const uint8_t now = ctx->ReadRomByte(address);
    if (now == last) return true;
    if (ctx->GetTimeMs() - start > delayMs + kReadyLimitMs) return false;
    last = now;
  }
  return false;
}

uint64_t CJedecParallelFlash::Write(const uint8_t* data, uint64_t address, uint64_t length) {
  BuildTables();
  retryCount = 0;
  if (!HasRomAperture(*ctx)) {
    ctx->error = kErrorNoAperture;
    return 0;
  }
  ctx->error = kErrorWriteIncomplete;
  uint64_t written = 0;
  if (pageSize == 0) {
    written = WriteBytes(data, address, length);
  } else {
    if (address % pageSize != 0 || length % pageSize != 0) {
      DebugPrintf(*ctx, 1, "address not aligned to sector boundary\n");
      return 0;
    }
    written = WritePages(data, address, length);
  }
  if (written < length)
    DebugPrintf(*ctx, 1, "write failed at 0x%05X\n", unsigned(address + written));
  else
    ctx->error = kErrorNone;
  return written;
}

// Each byte of the buffer goes to address + its index; bytes that already hold their value
// are left alone.
uint64_t CJedecParallelFlash::WriteBytes(const uint8_t* data, uint64_t address, uint64_t length) {
  for (uint64_t n = 0; n < length; ++n) {
    const uint64_t at = address + n;
    const uint8_t want = data ? data[n] : 0xFF;
    if (ctx->ReadRomByte(at) == want) continue;
    for (;;) {
      Unlock();
      Command(kUnlock1, kProgram);
      ctx->WriteRomByte(at, want);
      if (delayMs) DelayMs(delayMs);
      bool same = false;
      for (int i = 0; i < kReadBackTries && !same; ++i) same = ctx->ReadRomByte(at) == want;
      if (same) break;
      if (++retryCount > retryLimit) return n;
    }
  }
  return length;
}

// Pages take their bytes from the buffer as byte mode does (the byte for address + n at index
// n), so a write that does not start at 0 reads nothing past the buffer.
uint64_t CJedecParallelFlash::WritePages(const uint8_t* data, uint64_t address, uint64_t length) {
  uint64_t done = 0;
  while (done < length) {
    const uint64_t at = address + done;
    const uint8_t* page = data ? data + done : nullptr;
    Unlock();
    Command(kUnlock1, kProgram);
    Pause();
    for (uint64_t i = 0; i < pageSize; ++i) {
      ctx->WriteRomByte(at + i, page ? page[i] : 0xFF);
      Pause();
    }
    uint64_t same = 0;
    for (int pass = 0; pass < kReadBackTries; ++pass) {
      same = MatchingPrefix(page, at, pageSize);
      if (same == pageSize) break;
      DelayMs(1);
    }
    if (same == pageSize) {
      done += pageSize;
      continue;
    }
    if (++retryCount > retryLimit) return done + same;
  }
  return done;
}

uint64_t CJedecParallelFlash::MatchingPrefix(const uint8_t* data, uint64_t address, uint64_t n) {
  uint64_t i = 0;
  while (i < n && ctx->ReadRomByte(address + i) == (data ? data[i] : 0xFF)) ++i;
  return i;
}

}  // namespace flash
