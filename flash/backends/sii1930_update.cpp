#include "flash/backends/sii1930_update.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "flash/flash_context.h"
#include "hwaccess/hwaccess.h"
#include "platform/printf_format.h"

namespace flash {
namespace {

// Controller registers.
constexpr uint8_t kRegVersionHigh = 0x1D, kRegVersionLow = 0x1E;
constexpr uint8_t kRegBlock = 0x40, kRegCommand = 0x49, kRegAddressLow = 0x4A,
                  kRegAddressHigh = 0x4B, kRegRange = 0x50, kRegSum = 0x54;
constexpr uint8_t kStatusDone = 4, kStatusBusy = 0xFF;
constexpr uint8_t kCmdEraseSector = 0x81, kCmdChecksum = 0x82, kCmdFinish = 0x07;
constexpr uint8_t kCmdProgram = 0x0B;
constexpr uint16_t kCodeBase = 0x4000;  // the flash as the controller's code space shows it
constexpr int kSectors = 255;
constexpr uint32_t kSectorBytes = 128;

// GPU registers.
constexpr uint32_t kPadA = 0x198, kPadB = 0x1A0, kPadCtl = 0x1C0;
constexpr uint32_t kStrapSelect = 0x8, kStrapRead = 0xC;
constexpr uint32_t kRomIndex = 0xA8, kRomData = 0xAC;
constexpr uint16_t kSettlePort = 0x3B4;

// The legacy video-BIOS area runs from 0xC0000 to 0xDFFFF; beyond it lies other firmware.
constexpr uint64_t kLegacyRomBytes = 0x20000;

constexpr uint16_t kControllerObject = 0x2111;
constexpr uint8_t kGpioControlRecord = 9;

void Print(const char* format, ...) ROMFORGE_PRINTF(1, 2);
void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

// Reads of a VBIOS image that stop at its end instead of running past it.
class ImageReader {
 public:
  ImageReader(const uint8_t* image, size_t size) : image_(image), size_(size) {}
  bool Byte(size_t offset, uint8_t* v) const {
    if (offset >= size_) return false;
    *v = image_[offset];
    return true;
  }
  bool Word(size_t offset, uint16_t* v) const {
    if (offset >= size_ || size_ - offset < 2) return false;
    *v = uint16_t(image_[offset] | image_[offset + 1] << 8);
    return true;
  }

 private:
  const uint8_t* image_;
  size_t size_;
};

}  // namespace

int32_t CSii1930Updater::MapPinType(int32_t identifier) {
  switch (identifier) {
    case 18:
      return 1;
    case 19:
      return 0;
    case 20:
      return 5;
    case 21:
      return 4;
    case 22:
      return 2;
    case 23:
      return 3;
    case 24:
      return 16;
    case 25:
      return 18;
    case 26:
      return 17;
    default:
      return identifier >= 27 && identifier <= 34 ? identifier - 19 : identifier;
  }
}

bool CSii1930Updater::FindPins(const uint8_t* image, size_t size) {
  ImageReader in(image, size);
  uint16_t w = 0, h = 0, d = 0, o = 0, e = 0;
  uint8_t count = 0;
  if (!in.Word(0, &w) || w != 0xAA55) return false;
  if (!in.Word(0x48, &h)) return false;
  static const char kMarker[] = "KELP";
  for (size_t i = 0; i < 4; ++i) {
    uint8_t c = 0;
    if (!in.Byte(size_t(h) + 4 + i, &c) || c != uint8_t(kMarker[i])) return false;
  }
  if (!in.Word(size_t(h) + 0x20, &d) || !in.Word(size_t(d) + 0x30, &o) ||
      !in.Word(size_t(o) + 0x0A, &e) || !in.Byte(e, &count))
    return false;

  uint16_t record = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t entry = size_t(e) + 4 + 8 * i;
    uint16_t id = 0;
    if (!in.Word(entry, &id)) return false;
    if (id != kControllerObject) continue;
    if (!in.Word(entry + 4, &record)) return false;
    break;
  }
  if (record == 0) return false;

  bool found = false;
  uint8_t resetId = 0, programId = 0;
  for (size_t i = 0; i < count && !found; ++i) {
    size_t r = size_t(record) + 4 * i;
    uint8_t kind = 0;
    if (!in.Byte(r, &kind)) return false;
    if (kind != kGpioControlRecord) continue;
    if (!in.Byte(r + 4, &resetId) || !in.Byte(r + 6, &programId)) return false;
    found = true;
  }
  if (!found) return false;

  uint16_t g = 0;
  uint8_t reset = 0, program = 0;
  if (!in.Word(size_t(d) + 0x1C, &g)) return false;
  if (resetPin == -1 && !in.Byte(size_t(g) + 4 * resetId + 2, &reset)) return false;
  if (programPin == -1 && !in.Byte(size_t(g) + 4 * programId + 2, &program)) return false;
  if (resetPin == -1) resetPin = reset;
  if (programPin == -1) programPin = program;
  return true;
}

uint32_t CSii1930Updater::Adler32(const uint8_t* data, uint64_t length) {
  constexpr uint32_t kModulus = 65521;
  constexpr uint64_t kRun = 5552;  // bytes that cannot overflow the 32-bit sums before a modulo
  uint32_t a = 1, b = 0;
  while (length > 0) {
    uint64_t run = std::min(length, kRun);
    length -= run;
    for (uint64_t i = 0; i < run; ++i) {
      a += *data++;
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
  }
  return b << 16 | a;
}

bool CSii1930Updater::WriteByte(uint8_t reg, uint8_t value) {
  return bus->Write(&value, reg, 1, false) != 0;
}

bool CSii1930Updater::ReadByte(uint8_t reg, uint8_t* value) {
  uint8_t v = 0;
  bool ok = bus->Read(&v, reg, 1, false) == 1;
  *value = ok ? v : 0;
  return ok;
}

uint16_t CSii1930Updater::ReadVersion() {
  uint8_t high = 0, low = 0;
  if (!ReadByte(kRegVersionHigh, &high) || !ReadByte(kRegVersionLow, &low)) return 0;
  return uint16_t(high << 8 | low);
}

uint32_t CSii1930Updater::DeviceChecksum(uint64_t start, uint64_t length) {
  uint32_t first = uint32_t(start + kCodeBase), last = uint32_t(start + length - 1 + kCodeBase);
  uint8_t range[4] = {uint8_t(first), uint8_t(first >> 8), uint8_t(last), uint8_t(last >> 8)};
  if (bus->Write(range, kRegRange, sizeof range, false) == 0) return 0;
  DelayMs(20);
  if (!WriteByte(kRegCommand, kCmdChecksum)) return 0;
  DelayMs(uint32_t((length / 1024) * 1800 + 1800));
  uint8_t status = 0;
  if (!ReadByte(kRegCommand, &status) || status != kStatusDone) return 0;
  uint8_t sum[4] = {};
  if (bus->Read(sum, kRegSum, sizeof sum, false) != sizeof sum) return 0;
  return uint32_t(sum[0]) | uint32_t(sum[1]) << 8 | uint32_t(sum[2]) << 16 | uint32_t(sum[3]) << 24;
}

bool CSii1930Updater::Erase() {
  Print("\nBegin Erasing\n");
  for (int i = 0; i < kSectors; ++i) {
    uint32_t a = kSectorBytes * uint32_t(i);
    if (!WriteByte(kRegAddressLow, uint8_t(a)) || !WriteByte(kRegAddressHigh, uint8_t(a >> 8)) ||
        !WriteByte(kRegCommand, kCmdEraseSector))
      return false;
    uint8_t value = 0;
    for (int poll = 1; poll <= 40; ++poll) {
      DelayMs(5);
      ReadByte(kRegCommand, &value);
      Print("\rSII1930 SST ROM Sector Retry %d [R_VAL %X]\n", poll, value);
      if (value == kStatusDone) break;
    }
    uint8_t v = 0;
    uint64_t result = bus->Read(&v, kRegCommand, 1, false);
    value = result ? v : 0;
    if (result == 0 || value != kStatusDone) {
      Print("\nSII1930 SST ROM Sector %d  - unable to erase (Ret Val #%x Result=%x)\n", i, value,
            unsigned(result & 0xFF));
      return false;
    }
    Print("\rSII1930 SST ROM Sector %d of %d - Erased (Ret Val #%X Result=%X)", i, kSectors, value,
          unsigned(result & 0xFF));
  }
  return true;
}

uint64_t CSii1930Updater::Read(uint64_t, uint64_t length, uint8_t*) {
  return length;
}

void CSii1930Updater::SetOutput(const PinSet& set, uint32_t mask, bool high) {
  uint32_t v = ctx->ReadRegister(set.output);
  ctx->WriteRegister(set.output, high ? v | mask : v & ~mask);
}

uint64_t CSii1930Updater::Write(uint64_t start, uint64_t length, const uint8_t* source) {
  // 1. The pads the image is read through, and the strap that picks the pin registers.
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kRomBufferBytes]());
  if (!image) return 0;
  uint32_t saved198 = ctx->ReadRegister(kPadA);
  uint32_t saved1A0 = ctx->ReadRegister(kPadB);
  uint32_t saved1C0 = ctx->ReadRegister(kPadCtl);
  ctx->WriteRegister(kPadCtl, (saved1C0 & 0xFFFFFF) | 0x0C000000);
  ctx->WriteRegister(kPadA, saved198 & ~0x700u);
  ctx->WriteRegister(kPadB, saved1A0 & ~0x700u);
  ctx->WriteRegister(kStrapSelect, (ctx->ReadRegister(kStrapRead) & ~0x3Fu) | 0x33);
  bool strap = (ctx->ReadRegister(kStrapRead) >> 3) & 1;
  auto restore = [&] {
    ctx->WriteRegister(kPadCtl, saved1C0);
    ctx->WriteRegister(kPadA, saved198);
    ctx->WriteRegister(kPadB, saved1A0);
  };

  // 2. Pins not given come from the image, read only as far as the ROM is mapped.
  bool fromImage = resetPin == -1 || programPin == -1;
  bool aperture = false;
  if (fromImage) {
    ctx->WriteRegister(kRomIndex, 0);
    uint32_t first = ctx->ReadRegister(kRomData);
    uint32_t second = ctx->ReadRegister(kRomData);
    aperture = first == 0x55 && second == 0xAA;
    uint64_t got = 0;
    if (aperture) {
      uint64_t mapped = ctx->romWindow ? std::min<uint64_t>(kRomBufferBytes, ctx->romWindow->Size())
                                       : kRomBufferBytes;
      got = ctx->ReadRomBlock(0, mapped, image.get());
    } else {
      got = ctx->ReadLegacyRom(0, kLegacyRomBytes, image.get());
    }
    if (!FindPins(image.get(), size_t(std::min<uint64_t>(got, kRomBufferBytes)))) {
      restore();
      return 0;
    }
  }
  // 3.
  restore();
  image.reset();

  // 4. The pin registers.
  const PinSet setA{0x198, 0x19C, 0x1A0}, setB{0xC54, 0xC58, 0xC5C};
  bool useA = fromImage ? resetPin <= 17 || (programPin <= 17 && aperture && strap) : strap;
  if (fromImage && !useA && resetPin > 17 && programPin > 17) {
    resetPin = MapPinType(resetPin);
    programPin = MapPinType(programPin);
  }
  const PinSet& set = useA ? setA : setB;
  // 5.-6. Both pads enabled.
  uint32_t resetMask = 1u << (uint32_t(resetPin) % 32);
  uint32_t programMask = 1u << (uint32_t(programPin) % 32);
  uint32_t enable1 = ctx->ReadRegister(set.enable1);
  uint32_t enable2 = ctx->ReadRegister(set.enable2);
  for (auto [reg, value] : {std::pair{set.enable1, enable1}, std::pair{set.enable2, enable2}}) {
    uint32_t v = value | resetMask | programMask;
    Print("Result %X\n", v);
    ctx->WriteRegister(reg, v);
  }
  DelayMs(8);

  // 7.
  WriteByte(kRegVersionLow, 0);
  version = ReadVersion();
  if (versionOnly) return version;

  // 8. Programming mode.
  SetOutput(set, programMask, false);
  DelayMs(35);

  if (start < kFinishStart) return Program(start, length, source);
  return Finish(length, set, resetMask, programMask, enable1, enable2);
}

uint64_t CSii1930Updater::Program(uint64_t start, uint64_t length, const uint8_t* source) {
  if (start == 0) Erase();
  uint64_t written = 0;
  while (written < length) {
    uint64_t n = std::min<uint64_t>(length - written, 8);
    uint64_t address = start + written;
    for (uint64_t i = 0; i < n; ++i) commandBlock[i] = source[address + i];
    commandBlock[8] = 0;
    commandBlock[9] = uint8_t(kCmdProgram | ((n << 4) & 0x70));
    commandBlock[10] = uint8_t(address);
    commandBlock[11] = uint8_t(address >> 8);
    commandBlock[12] = commandBlock[13] = 0;

    bool sent = false;
    for (attempt = 1; attempt <= 4; ++attempt) {
      if (bus->Write(commandBlock.data(), kRegBlock, commandBlock.size(), false) != 0) {
        sent = true;
        break;
      }
      DelayMs(attempt * 5000 + 10);
    }
    if (!sent) break;

    uint8_t value = 0;
    if (!ReadByte(kRegCommand, &value) || value != kStatusDone) {
      uint64_t result = 0;
      for (attempt = 1; attempt <= 14; ++attempt) {
        value = 0;
        result = bus->Write(commandBlock.data(), kRegBlock, commandBlock.size(), false);
        if (result != 0) {
          DelayMs(attempt * 15 + 10);
          uint8_t v = 0;
          result = bus->Read(&v, kRegCommand, 1, false);
          if (result) value = v;
        }
        if (value == kStatusDone) break;
      }
      attempt = std::min<uint32_t>(attempt, 14);
      ++resends;
      if (value != kStatusDone) {
        Print("\nWriting Failed. Result = %zx Tempbuff =%X. Retry=%X\n", size_t(result), value,
              attempt);
        break;
      }
    }
    written += n;
    Print("\r Bytes Written %zd", size_t(written));
  }
  Print("\n");
  return written;
}

uint64_t CSii1930Updater::Finish(uint64_t length, const PinSet& set, uint32_t resetMask,
                                 uint32_t programMask, uint32_t enable1, uint32_t enable2) {
  // A failure is a count of 0: the context reads any count at or above the length as success.
  auto release = [&] {
    SetOutput(set, programMask, true);
    ctx->WriteRegister(set.enable1, enable1);
    ctx->WriteRegister(set.enable2, enable2);
    return uint64_t(0);
  };
  commandBlock[9] = kCmdFinish;
  bool sent = bus->Write(commandBlock.data(), kRegBlock, commandBlock.size(), false) != 0;
  IoPortRead(kSettlePort);
  if (!sent) return release();
  for (int poll = 0; poll < 700; ++poll) {
    DelayMs(500);
    uint8_t value = 0;
    if (!ReadByte(kRegCommand, &value) || value == kStatusBusy) continue;
    SetOutput(set, programMask, true);
    DelayMs(1000);
    SetOutput(set, resetMask, false);
    DelayMs(50);
    SetOutput(set, resetMask, true);
    DelayMs(8000);
    return length;
  }
  return release();
}

}  // namespace flash
