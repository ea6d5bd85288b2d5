#include "flash/backends/hw_i2c_rom.h"

#include <algorithm>
#include <vector>

#include "flash/flash_context.h"
#include "hwaccess/hwaccess.h"

namespace flash {

void HwI2cRom::Reset() {
  ctx->WriteRegister(kControl, control_base | 0xE7);
}

bool HwI2cRom::WaitStatus() {
  for (int i = 0; i < kPolls; ++i) {
    const uint32_t s = ctx->ReadRegister(kControl);
    if (s & kStatusError) {
      failed = 1;
      return false;
    }
    if ((s & kStatusNack) || nack) {
      nack = 1;
      return true;
    }
    if ((s & kStatusDone) || done) {
      done = 1;
      return true;
    }
    PortDelay(1);
  }
  // The transfer has ended as far as the engine goes, but nothing says it went through.
  done = 1;
  failed = 1;
  return true;
}

void HwI2cRom::Finish() {
  WaitStatus();
  const uint32_t v = ctx->ReadRegister(kControl);
  ctx->WriteRegister(kControl, (v | kStatusNack | kStatusDone) & ~uint32_t(kStatusError | 0x20));
}

uint8_t HwI2cRom::WriteChunk(uint64_t length, const uint8_t* data, uint32_t kind) {
  uint64_t n = length;
  if (length > kChunk) {
    DebugPrintf(*ctx, 1, "Length limit exceeds!\n");
    n = kChunk;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Reset();
    ctx->WriteRegister(kCount, count_base | 0xF90100 | uint32_t(n - 1));
    nack = done = failed = 0;
    for (uint64_t i = 0; i < n; ++i) ctx->WriteRegister(kData, data[i]);
    uint32_t bits = kGo;
    if (n == length && (kind == kWhole || kind == kOpen)) bits |= kStart;
    if (kind == kWhole || kind == kClose) bits |= kStop;
    ctx->WriteRegister(kControl, ctx->ReadRegister(kControl) | bits);
    Finish();
    // Busy with an earlier page, the EEPROM does not acknowledge its address.
    if (!nack) break;
  }
  return nack;
}

bool HwI2cRom::WriteBytes(uint64_t length, const uint8_t* data, uint32_t kind) {
  Reset();
  nack = done = failed = 0;
  bool ok = true;
  for (uint64_t at = 0; at < length && ok; at += kChunk) {
    const uint64_t n = std::min(kChunk, length - at);
    ok = WriteChunk(n, data + at, kind) == 0 && !failed;
  }
  return ok;
}

bool HwI2cRom::ReadBytes(uint64_t length, uint8_t* buffer, uint32_t kind, uint64_t* got) {
  nack = done = failed = 0;
  Reset();
  nack = done = failed = 0;
  *got = 0;
  for (uint64_t at = 0; at < length; at += kChunk) {
    const uint64_t n = std::min(kChunk, length - at);
    ctx->WriteRegister(kControl, ctx->ReadRegister(kControl) & ~uint32_t(0x1320));
    uint32_t bits = kReceive;
    if (at == 0) {
      ctx->WriteRegister(kCount, count_base | 0x10100 | uint32_t(n));
      ctx->WriteRegister(kData, device_address | 1u);
      if (kind == kWhole || kind == kOpen) bits |= kStart;
    } else {
      ctx->WriteRegister(kCount, count_base | 0x10000 | uint32_t(n));
    }
    if (length - at <= kChunk && (kind == kWhole || kind == kClose)) bits |= kStop;
    // Each piece waits for its own end: a done flag left from the piece before would let
    // the wait return before this piece's bytes have arrived.
    nack = done = failed = 0;
    ctx->WriteRegister(kControl, ctx->ReadRegister(kControl) | bits | kGo);
    Finish();
    if (nack || failed) {
      std::fill(buffer + at, buffer + at + n, uint8_t(0xFF));
      return false;
    }
    for (uint64_t i = 0; i < n; ++i) buffer[at + i] = uint8_t(ctx->ReadRegister(kData));
    *got = at + n;
  }
  return true;
}

uint64_t HwI2cRom::Read(uint8_t* buffer, uint64_t length) {
  if (length == 0) return 0;
  // The word address goes out in its own buffer: a one-byte read must not be written past.
  const uint8_t setAddress[2] = {device_address, 0};
  if (!WriteBytes(2, setAddress, kOpen)) return 0;
  uint64_t got = 0;
  ReadBytes(length, buffer, kWhole, &got);
  return got;
}

uint64_t HwI2cRom::Write(const uint8_t* source, uint64_t length, bool verify) {
  uint64_t offset = 0;
  while (offset < length) {
    // A last page shorter than 8 bytes carries only the bytes asked for.
    const uint64_t n = std::min(kPage, length - offset);
    uint8_t page[2 + kPage];
    page[0] = device_address;
    page[1] = uint8_t(offset % 256);
    std::copy(source + offset, source + offset + n, page + 2);
    if (!WriteBytes(2 + n, page, kWhole)) break;
    PortDelay(1000);
    offset += n;
  }
  if (!verify || offset == 0) return offset;
  // Writes start at word address 0, and so does every read: read back what was sent (the
  // read's address phase waits out the last page's write cycle) and count the bytes that
  // match from the start.
  std::vector<uint8_t> back(offset);
  const uint64_t got = Read(back.data(), offset);
  uint64_t same = 0;
  while (same < got && back[same] == source[same]) ++same;
  if (same < offset)
    DebugPrintf(*ctx, 1, "Rom[%08X] = %02X, Expected = %02X\n", unsigned(same),
                same < got ? back[same] : 0xFFu, source[same]);
  return same;
}

}  // namespace flash
