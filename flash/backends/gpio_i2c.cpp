#include "flash/backends/gpio_i2c.h"

#include <algorithm>

#include "flash/flash_context.h"
#include "hwaccess/hwaccess.h"

namespace flash {
namespace {

constexpr uint64_t kAddressSlot = 0x2000000;  // a sequence slot that carries address bit n
constexpr int kClockWaitReads = 1001;

I2cHeader DefaultHeader(int length) {
  I2cHeader h;
  h.length = length;
  h.map.fill(-1);
  for (int i = 0; i < 8; ++i) h.map[i] = 8 + i;  // the address byte is header byte 1
  return h;
}

// The end of the page that holds `address`; a page of 0 does not split.
uint64_t PieceLength(uint64_t address, uint64_t left, uint64_t page) {
  if (page == 0) return left;
  return std::min(left, page - address % page);
}

}  // namespace

GpioI2c::GpioI2c(CFlash* owner) : CGpioI2C(owner) {
  writeHeader = DefaultHeader(2);
  readHeader = DefaultHeader(3);
  readHeader.bytes[2] = 0x01;
  readHeader.startAfter[1] = 1;
}

// Detection's bus: the pause and the page values below mean the same as those of an I2C_INFO.
void GpioI2c::SetTimingDefaults(uint32_t halfClock, uint32_t align, uint32_t writePage,
                                uint32_t readPage) {
  half_clock = halfClock;
  write_align = read_align = align;
  write_page = writePage;
  read_page = readPage;
}

// Pairs of (register, mask): the mask's one set bit is the line; a mask with every bit set
// but one names that bit as an inverted line (the register bit is 1 while the line is low).
void GpioI2c::SetLines(const uint64_t (&cfg)[8]) {
  auto lowest = [](uint32_t m) {
    uint32_t bit = 0;
    while (bit < 31 && !((m >> bit) & 1)) ++bit;
    return bit;
  };
  for (int i = 0; i < 4; ++i) {
    const uint32_t mask = uint32_t(cfg[2 * i + 1]);
    const uint32_t clear = ~mask;
    const bool inverted = clear != 0 && (clear & (clear - 1)) == 0;
    lines[i] = {uint32_t(cfg[2 * i]), inverted ? 32 + lowest(clear) : lowest(mask)};
  }
}

void GpioI2c::SetAddressBytes(const uint8_t* address, int count) {
  probeAddressCount = std::clamp(count, 0, int(probeAddress.size()));
  std::copy(address, address + probeAddressCount, probeAddress.begin());
}

// The address bytes, then offset 0, a repeated START and the first address byte in read form:
// one byte from offset 0 of the device the detection record names.
bool GpioI2c::ReadProbeByte(uint8_t* byte) {
  if (probeAddressCount == 0) return false;
  uint8_t header[5] = {}, starts[5] = {}, stops[5] = {};
  int n = 0;
  for (int i = 0; i < probeAddressCount; ++i) header[n++] = probeAddress[i];
  header[n] = 0x00;
  starts[n++] = 1;
  header[n++] = uint8_t(probeAddress[0] | 1);
  return Transaction(n, header, starts, stops, 0, nullptr, 1, byte, false) == uint64_t(n) + 1;
}

void GpioI2c::LoadSequences(const TableWord* r, const TableWord* end) {
  if (RecordFits(r, end) && KindOf(r) == kI2cInfo) {
    half_clock = uint32_t(Arg(r, 0));
    write_align = Arg(r, 1);
    write_page = Arg(r, 2);
    read_align = Arg(r, 3);
    read_page = Arg(r, 4);
    r = NextRecord(r);
  }
  I2cHeader w = DefaultHeader(0), rd = DefaultHeader(0);
  w.map.fill(-1);
  rd.map.fill(-1);
  for (; RecordFits(r, end) && (KindOf(r) == kI2cWseq || KindOf(r) == kI2cRseq);
       r = NextRecord(r)) {
    I2cHeader& h = KindOf(r) == kI2cWseq ? w : rd;
    if (h.length >= I2cHeader::kBytes) continue;
    const int k = h.length++;
    uint8_t byte = 0;
    for (int slot = 0; slot < 8; ++slot) {
      const uint64_t v = Arg(r, slot);
      const int bit = 7 - slot;  // slots run from the most significant bit
      if (v >= kAddressSlot) {
        if (v - kAddressSlot < I2cHeader::kAddressBits) h.map[v - kAddressSlot] = k * 8 + bit;
      } else if (v & 1) {
        byte |= uint8_t(1u << bit);
      }
    }
    h.bytes[k] = byte;
    h.startAfter[k] = Arg(r, 8) != 0;
    h.stopAfter[k] = Arg(r, 9) != 0;
  }
  if (w.length) writeHeader = w;
  if (rd.length) readHeader = rd;
}

I2cHeader GpioI2c::Fill(const I2cHeader& t, uint64_t address) const {
  I2cHeader h = t;
  for (int i = 0; i < I2cHeader::kAddressBits; ++i) {
    const int pos = t.map[i];
    if (pos < 0 || pos >= t.length * 8) continue;
    const uint8_t bit = uint8_t(1u << (pos % 8));
    if ((address >> i) & 1)
      h.bytes[pos / 8] |= bit;
    else
      h.bytes[pos / 8] &= uint8_t(~bit);
  }
  return h;
}

void GpioI2c::Pause() {
  PortDelay(half_clock);
}

void GpioI2c::Drive(const I2cLine& line, bool high) {
  const uint32_t mask = 1u << (line.bit % 32);
  const bool set = high != (line.bit >= 32);
  const uint32_t v = ctx->ReadRegister(line.reg);
  ctx->WriteRegister(line.reg, set ? (v | mask) : (v & ~mask));
  ctx->ReadRegister(line.reg);
}

bool GpioI2c::Sample(const I2cLine& line) {
  const bool bit = (ctx->ReadRegister(line.reg) >> (line.bit % 32)) & 1;
  return bit != (line.bit >= 32);
}

void GpioI2c::SetScl(bool high) {
  Drive(lines[0], high);
}
void GpioI2c::SetSda(bool high) {
  Drive(lines[1], high);
}
bool GpioI2c::GetScl() {
  return Sample(lines[2]);
}
bool GpioI2c::GetSda() {
  return Sample(lines[3]);
}

bool GpioI2c::WaitClockHigh() {
  for (int i = 0; i < kClockWaitReads; ++i)
    if (GetScl()) return true;
  return false;
}

bool GpioI2c::BusInit() {
  SetScl(true);
  Pause();
  SetSda(true);
  Pause();
  if (!GetScl()) return false;
  if (GetSda()) return true;
  // A device still in the middle of a byte holds SDA: clock it out.
  for (int i = 0; i < 10 && !GetSda(); ++i) {
    SetScl(false);
    Pause();
    SetScl(true);
    Pause();
  }
  if (!GetSda()) return false;
  SetScl(false);
  Pause();
  SetSda(false);
  Pause();
  SetScl(true);
  Pause();
  SetSda(true);
  Pause();
  return GetScl() && GetSda();
}

bool GpioI2c::Start() {
  if (!GetSda()) {
    SetScl(false);
    GetScl();
    SetSda(true);
  }
  Pause();
  SetScl(true);
  if (!WaitClockHigh()) return false;
  if (!GetScl() || !GetSda()) return false;
  Pause();
  SetSda(false);
  Pause();
  SetScl(false);
  Pause();
  return true;
}

bool GpioI2c::Stop() {
  if (GetSda()) SetScl(false);
  SetSda(false);
  Pause();
  SetScl(true);
  const bool ok = WaitClockHigh();
  Pause();
  SetSda(true);
  return ok;
}

// One clock pulse with SDA driven to `sda`; `sample`, when given, takes SDA while the clock is
// high. False when the clock did not come up.
bool GpioI2c::ClockBit(bool sda, bool* sample) {
  SetSda(sda);
  Pause();
  SetScl(true);
  const bool ok = WaitClockHigh();
  Pause();
  if (sample) *sample = GetSda();
  SetScl(false);
  Pause();
  return ok;
}

bool GpioI2c::WriteBit(bool bit) {
  return ClockBit(bit, nullptr);
}

bool GpioI2c::ReadBit(bool* bit) {
  return ClockBit(true, bit);
}

bool GpioI2c::SendByte(uint8_t byte) {
  for (int i = 7; i >= 0; --i)
    if (!WriteBit((byte >> i) & 1)) return false;
  bool nack = true;
  return ReadBit(&nack) && !nack;
}

uint64_t GpioI2c::Transaction(int headerLength, const uint8_t* header, const uint8_t* startFlags,
                              const uint8_t* stopFlags, uint64_t outLength, const uint8_t* out,
                              uint64_t inLength, uint8_t* in, bool compare) {
  uint64_t count = 0;
  if (BusInit() && Start()) {
    bool ok = true;
    for (int i = 0; ok && i < headerLength; ++i) {
      if (!SendByte(header[i])) {
        ok = false;
        break;
      }
      ++count;
      if (stopFlags[i]) Stop();
      if (startFlags[i] && !Start()) ok = false;
    }
    for (uint64_t i = 0; ok && i < outLength; ++i) {
      if (!SendByte(out[i])) {
        ok = false;
        break;
      }
      ++count;
    }
    for (uint64_t i = 0; ok && i < inLength; ++i) {
      uint8_t byte = 0;
      for (int b = 0; ok && b < 8; ++b) {
        bool bit = true;
        ok = ReadBit(&bit);
        byte = uint8_t((byte << 1) | (bit ? 1 : 0));
      }
      if (!ok) break;
      const bool last = i + 1 == inLength;
      if (compare && in[i] != byte) {
        WriteBit(true);  // end the device's read before the STOP
        break;
      }
      if (!compare) in[i] = byte;
      ++count;
      if (!WriteBit(last)) break;
    }
  }
  Stop();
  return count;
}

// A transaction led by a filled-in header.
uint64_t GpioI2c::Transfer(const I2cHeader& h, uint64_t outLength, const uint8_t* out,
                           uint64_t inLength, uint8_t* in, bool compare) {
  return Transaction(h.length, h.bytes.data(), h.startAfter.data(), h.stopAfter.data(), outLength,
                     out, inLength, in, compare);
}

uint64_t GpioI2c::Read(uint8_t* buffer, uint64_t address, uint64_t length, bool compare) {
  if (read_align == 0 || address % read_align != 0) return 0;
  uint64_t done = 0;
  while (done < length) {
    const uint64_t a = address + done;
    const uint64_t n = PieceLength(a, length - done, read_page);
    const I2cHeader h = Fill(readHeader, a);
    const uint64_t got = Transfer(h, 0, nullptr, n, buffer + done, compare);
    const uint64_t in = got > uint64_t(h.length) ? got - uint64_t(h.length) : 0;
    done += in;
    if (in < n) break;
  }
  return done;
}

// After the STOP of a page write the EEPROM runs its write cycle and leaves its address
// unacknowledged until it is done: ask for the acknowledge until it comes, for a bounded time.
bool GpioI2c::PollAcknowledge(const I2cHeader& h) {
  const uint32_t started = ctx->GetTimeMs();
  do {
    const bool ok = BusInit() && Start() && SendByte(uint8_t(h.bytes[0] & 0xFE));
    Stop();
    if (ok) return true;
  } while (ctx->GetTimeMs() - started <= kWriteCycleLimitMs);
  return false;
}

uint64_t GpioI2c::Write(const uint8_t* data, uint64_t address, uint64_t length, bool verify) {
  if (write_align == 0 || address % write_align != 0) return 0;
  uint64_t done = 0;
  while (done < length) {
    const uint64_t a = address + done;
    const uint64_t n = PieceLength(a, length - done, write_page);
    const I2cHeader h = Fill(writeHeader, a);
    const uint64_t got = Transfer(h, n, data + done, 0, nullptr, false);
    if (got < uint64_t(h.length) + n) break;
    if (h.length > 0 && !PollAcknowledge(h)) break;
    if (verify) {
      // Compare mode only reads the buffer.
      const uint64_t same = Read(const_cast<uint8_t*>(data + done), a, n, true);
      done += same;
      if (same < n) break;
    } else {
      done += n;
    }
  }
  return done;
}

}  // namespace flash
