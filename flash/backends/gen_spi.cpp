#include "flash/backends/gen_spi.h"

#include <algorithm>
#include <cstring>

#include "flash/flash_context.h"

namespace flash {
namespace {

constexpr uint32_t kProgramLimitMs = 1000;
constexpr uint32_t kChipEraseLimitMs = 18000;
constexpr uint32_t kSectorEraseLimitMs = 8000;
constexpr uint32_t kStatusWriteLimitMs = 8000;
constexpr uint64_t kBlankCheckBlock = 128;
constexpr uint64_t kAaiReadUnit = 256;

constexpr uint8_t kOpAaiProgram = 0xAD;
constexpr uint8_t kOpReadStatus2 = 0x35;
constexpr uint8_t kOpReadStatus = 0x05;
constexpr uint8_t kQuadEnable = 0x02;

// The quad-read setting of the ROM control register the later engines own.
constexpr uint32_t kQuadRomCtlReg = 0x5A384;
constexpr uint32_t kQuadRomCtlValue = 0x10E080C;

}  // namespace

CGenSPI::CGenSPI(CFlash* owner) : ctx(owner) {}

void CGenSPI::SetPin(int pin, bool level) {
  const SpiPinRecord& p = pins[size_t(pin)];
  uint32_t v = ctx->ReadRegister(p.reg);
  bool bit = level != (p.invert == 1);
  v = bit ? v | (1u << p.bit) : v & ~(1u << p.bit);
  ctx->WriteRegister(p.reg, v);
}

bool CGenSPI::GetPin(int pin) {
  const SpiPinRecord& p = pins[size_t(pin)];
  bool bit = (ctx->ReadRegister(p.reg) >> p.bit & 1) != 0;
  return bit != (p.invert == 1);
}

void CGenSPI::SendByte(uint8_t value) {
  for (int b = 7; b >= 0; --b) {
    SetPin(kPinDataOut, (value >> b & 1) != 0);
    SetPin(kPinClock, true);
    SetPin(kPinClock, false);
  }
}

uint32_t CGenSPI::Transfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                           const uint8_t* out, uint32_t inLength, uint8_t* in, bool compare) {
  uint32_t count = RunTransfer(commandLength, command, outLength, out, inLength, in, compare);
  NoteTransfer(commandLength, command, inLength, in, compare, count);
  return count;
}

uint32_t CGenSPI::RunTransfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                              const uint8_t* out, uint32_t inLength, uint8_t* in, bool compare) {
  return BitBangTransfer(commandLength, command, outLength, out, inLength, in, compare);
}

void CGenSPI::NoteTransfer(uint32_t commandLength, const uint8_t* command, uint32_t inLength,
                           const uint8_t* in, bool compare, uint32_t count) {
  const uint8_t opcode = commandLength != 0 && command ? command[0] : 0;
  const bool statusRead =
      row && (opcode == row->commands[kSpiReadStatus].opcode || opcode == kOpReadStatus);
  if (statusRead && inLength != 0 && !compare) {
    // Only a status byte that really came in counts; a refused or cut-short read says nothing.
    idleSeen_ = count == commandLength + inLength && !Busy(in[0]);
    idleCtx_ = ctx;
    idleRow_ = row;
    return;
  }
  const bool readOnly = row && inLength != 0 &&
                        (opcode == row->commands[kSpiRead].opcode ||
                         opcode == row->commands[kSpiReadId].opcode || opcode == kOpReadStatus2);
  if (!readOnly) idleSeen_ = false;
}

uint32_t CGenSPI::BitBangTransfer(uint32_t commandLength, const uint8_t* command,
                                  uint32_t outLength, const uint8_t* out, uint32_t inLength,
                                  uint8_t* in, bool compare) {
  if (commandLength == 0 || commandLength > kMaxSpiCommandBytes) return 0;
  SetPin(kPinChipSelect, true);
  SetPin(kPinClock, false);
  SetPin(kPinChipSelect, false);
  SetPin(kPinDataOut, false);
  for (uint32_t i = 0; i < commandLength; ++i) SendByte(command[i]);
  for (uint32_t i = 0; i < outLength; ++i) SendByte(out[i]);
  SetPin(kPinDataOut, false);
  uint32_t count = commandLength + outLength;
  for (uint32_t i = 0; i < inLength; ++i) {
    uint8_t value = 0;
    for (int b = 0; b < 8; ++b) {
      SetPin(kPinClock, true);
      value = uint8_t(value << 1 | (GetPin(kPinDataIn) ? 1 : 0));
      SetPin(kPinClock, false);
    }
    if (compare) {
      if (value != in[i]) break;
    } else {
      in[i] = value;
    }
    ++count;
  }
  SetPin(kPinChipSelect, true);
  return count;
}

uint32_t CGenSPI::BuildCommand(uint8_t* buffer, const SpiCommandDescriptor& command,
                               uint32_t address) {
  uint32_t length = 1u + command.addressBytes + command.dummyBytes;
  if (length > kMaxSpiCommandBytes) return 0;
  uint32_t n = 0;
  buffer[n++] = command.opcode;
  for (int i = command.addressBytes - 1; i >= 0; --i)
    buffer[n++] = uint8_t(i < 4 ? address >> (8 * i) : 0);
  for (int i = 0; i < command.dummyBytes; ++i) buffer[n++] = 0;
  return n;
}

bool CGenSPI::Busy(uint8_t status) const {
  return (status & row->status[0]) == row->status[1];
}

bool CGenSPI::WriteEnabled(uint8_t status) const {
  return (status & row->status[2]) == row->status[3];
}

uint64_t CGenSPI::WorkingSize() const {
  return ctx && ctx->romSize != 0 ? ctx->romSize : row->size;
}

bool CGenSPI::AutoAddressIncrement() const {
  return row && row->id[0] == 0xBF && row->id[1] == 0x8C;
}

// A command without data: write enable, write disable, erase.
bool CGenSPI::Command(int which, uint32_t address) {
  uint8_t cmd[kMaxSpiCommandBytes];
  uint32_t n = BuildCommand(cmd, row->commands[which], address);
  return n != 0 && Transfer(n, cmd, 0, nullptr, 0, nullptr, false) == n;
}

bool CGenSPI::CheckStatusBits(int pair) {
  if (!row) return false;
  uint8_t mask = row->writeProtect[2 * pair], value = row->writeProtect[2 * pair + 1];
  if (mask == 0) return false;
  return (ReadStatus() & mask) == value;
}

bool CGenSPI::SetStatusBits(int pair) {
  if (!row) return false;
  uint8_t mask = row->writeProtect[2 * pair], value = row->writeProtect[2 * pair + 1];
  if (mask == 0) return false;
  WriteStatus(uint8_t(value | (ReadStatus() & ~mask)));
  return CheckStatusBits(pair);
}

size_t CGenSPI::Detect(const SpiPartRow* rows, size_t count) {
  DebugPrintf(*ctx, 1, "GenSpi_Detect begins\n");
  row = nullptr;
  ForgetChipState();
  if (!rows) {
    DebugPrintf(*ctx, 1, "romlist is NULL\n");
    return count;
  }
  uint8_t id[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  bool haveId = false;
  SpiCommandDescriptor last{};
  size_t index = 0;
  for (; index < count; ++index) {
    const SpiPartRow& r = rows[index];
    const uint8_t expected[4] = {r.id[0], r.id[1], r.id[2], r.reserved0};
    DebugPrintf(*ctx, 1, "id_val: 0x%2x 0x%2x 0x%2x 0x%2x\n", expected[0], expected[1], expected[2],
                expected[3]);
    const SpiCommandDescriptor& readId = r.commands[kSpiReadId];
    if (!haveId || readId.opcode != last.opcode || readId.addressBytes != last.addressBytes ||
        readId.dummyBytes != last.dummyBytes) {
      std::fill(id, id + 4, uint8_t(0xFF));
      uint8_t cmd[kMaxSpiCommandBytes];
      if (uint32_t n = BuildCommand(cmd, readId, 0)) Transfer(n, cmd, 0, nullptr, 4, id, false);
      last = readId;
      haveId = true;
    }
    bool match = true;
    for (int i = 0; i < 4; ++i) match = match && (expected[i] == 0 || expected[i] == id[i]);
    if (match) {
      row = &r;
      DebugPrintf(*ctx, 1, "Found ROM Type: %s... \n", r.name ? r.name : "");
      break;
    }
  }
  DebugPrintf(*ctx, 1, "GenSpi_Detect ends\n");
  return index;
}

uint64_t CGenSPI::Read(uint64_t address, uint64_t length, uint8_t* buffer, bool compare) {
  if (!WaitUntilReadable()) return 0;
  return ReadArray(address, length, buffer, compare);
}

uint64_t CGenSPI::ReadArray(uint64_t address, uint64_t length, uint8_t* buffer, bool compare) {
  return SpiReadArray(address, length, buffer, compare);
}

bool CGenSPI::WaitUntilReadable() {
  if (!row || KnownIdle()) return true;
  bool timedOut = false;
  PollWhileBusy(kStatusWriteLimitMs, &timedOut);
  return !timedOut;
}

uint64_t CGenSPI::SpiReadArray(uint64_t address, uint64_t length, uint8_t* buffer, bool compare) {
  if (!row) return 0;
  uint64_t unit = AutoAddressIncrement() ? kAaiReadUnit : row->pageSize;
  if (unit == 0) return 0;
  uint64_t done = 0;
  while (done < length) {
    uint64_t at = address + done;
    uint64_t n = std::min(unit - at % unit, length - done);
    if (readChunkLimit) n = std::min<uint64_t>(n, readChunkLimit);
    uint8_t cmd[kMaxSpiCommandBytes];
    uint32_t c = BuildCommand(cmd, row->commands[kSpiRead], uint32_t(at));
    if (c == 0) return done;
    uint32_t got = Transfer(c, cmd, 0, nullptr, uint32_t(n), buffer + done, compare);
    if (got < c + n) return done + (got > c ? got - c : 0);
    done += n;
  }
  return done;
}

uint8_t CGenSPI::ReadStatus() {
  if (!row) return 0xFF;
  uint8_t cmd[kMaxSpiCommandBytes];
  uint8_t status = 0xFF;
  if (uint32_t n = BuildCommand(cmd, row->commands[kSpiReadStatus], 0))
    Transfer(n, cmd, 0, nullptr, 1, &status, false);
  return status;
}

uint8_t CGenSPI::PollWhileBusy(uint32_t limitMs, bool* timedOut) {
  uint32_t start = ctx->GetTimeMs();
  for (;;) {
    uint8_t status = ReadStatus();
    if (!Busy(status)) return status;
    if (ctx->GetTimeMs() - start > limitMs) {
      if (timedOut) *timedOut = true;
      return status;
    }
  }
}

void CGenSPI::EnableStatusWrite() {
  if (row->commands[kSpiEnableWriteStatus].opcode != 0) {
    Command(kSpiEnableWriteStatus);
  } else {
    Command(kSpiWriteEnable);
    ReadStatus();
  }
}

void CGenSPI::WriteStatus(uint8_t value) {
  if (!row) return;
  EnableStatusWrite();
  uint8_t cmd[kMaxSpiCommandBytes];
  if (uint32_t n = BuildCommand(cmd, row->commands[kSpiWriteStatus], 0))
    Transfer(n, cmd, 1, &value, 0, nullptr, false);
  PollWhileBusy(kStatusWriteLimitMs);
}

uint8_t CGenSPI::ReadQuadStatus() {
  DebugPrintf(*ctx, 1, "  Inside CGenSPI_ReadQuadStatus \n");
  const uint8_t cmd = kOpReadStatus2;
  uint8_t status = 0xFF;
  Transfer(1, &cmd, 0, nullptr, 1, &status, false);
  DebugPrintf(*ctx, 1, "  Inside CGenSPI_ReadQuadStatus status = %02x\n", status);
  if (status & kQuadEnable) {
    DebugPrintf(*ctx, 1, "  Inside CGenSPI_ReadQuadStatus, QE bit already set\n");
    // Quad reads are switched on in the ROM control register of the engines that own it.
    if (regs.romCtl == kQuadRomCtlReg || regs.romCtl2 == kQuadRomCtlReg) {
      DebugPrintf(*ctx, 1,
                  " Inside CGenSPI_ReadQuadStatus _rom_cntl before read mode and override set "
                  "%08x\n",
                  ctx->ReadRegister(kQuadRomCtlReg));
      ctx->WriteRegister(kQuadRomCtlReg, kQuadRomCtlValue);
      DebugPrintf(*ctx, 1,
                  " Inside CGenSPI_ReadQuadStatus _rom_cntl after read mode and override set "
                  "%08x\n",
                  ctx->ReadRegister(kQuadRomCtlReg));
    }
  }
  return status;
}

void CGenSPI::WriteQuadStatus(uint16_t value) {
  DebugPrintf(*ctx, 1, "  Inside CGenSPI_WriteQuadStatus \n");
  if (!row) return;
  EnableStatusWrite();
  const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
  uint8_t cmd[kMaxSpiCommandBytes];
  if (uint32_t n = BuildCommand(cmd, row->commands[kSpiWriteStatus], 0))
    Transfer(n, cmd, 2, bytes, 0, nullptr, false);
  // Busy is polled with the standard read-status opcode, whatever the part row says.
  uint32_t start = ctx->GetTimeMs();
  for (;;) {
    const uint8_t rdsr = kOpReadStatus;
    uint8_t status = 0xFF;
    Transfer(1, &rdsr, 0, nullptr, 1, &status, false);
    if (!Busy(status) || ctx->GetTimeMs() - start > kStatusWriteLimitMs) break;
  }
  ReadQuadStatus();
}

uint64_t CGenSPI::Write(uint64_t address, uint64_t length, const uint8_t* data, bool verify) {
  DebugPrintf(*ctx, 1, "CGenSpi_Write begin\n");
  if (!row || row->pageSize == 0) return 0;
  if (AutoAddressIncrement()) return WriteAai(address, length, data, verify);
  uint64_t unit = row->pageSize;
  uint64_t done = 0;
  while (done < length) {
    uint64_t at = address + done;
    uint64_t n = std::min(unit - at % unit, length - done);
    if (writeChunkLimit) n = std::min<uint64_t>(n, writeChunkLimit);
    Command(kSpiWriteEnable);
    if (!WriteEnabled(ReadStatus())) break;
    uint8_t cmd[kMaxSpiCommandBytes];
    uint32_t c = BuildCommand(cmd, row->commands[kSpiPageProgram], uint32_t(at));
    if (c == 0) break;
    Transfer(c, cmd, uint32_t(n), data + done, 0, nullptr, false);
    uint32_t start = ctx->GetTimeMs();
    uint8_t status;
    for (;;) {
      status = ReadStatus();
      if (!Busy(status) && !WriteEnabled(status)) break;
      if (ctx->GetTimeMs() - start > kProgramLimitMs) break;
    }
    if (Busy(status) || WriteEnabled(status)) break;
    if (verify) {
      uint64_t same = Read(at, n, const_cast<uint8_t*>(data + done), true);
      if (same < n) {
        done += same;
        break;
      }
    } else {
      DebugPrintf(*ctx, 1, "Skip Verification\n");
    }
    done += n;
  }
  DebugPrintf(*ctx, 1, "Spi_Write end\n");
  return done;
}

uint64_t CGenSPI::WriteAai(uint64_t address, uint64_t length, const uint8_t* data, bool verify) {
  uint8_t word[256];
  uint64_t unit = std::min<uint64_t>(row->pageSize, sizeof word);
  if (writeChunkLimit) unit = std::min<uint64_t>(unit, writeChunkLimit);
  uint64_t done = 0;
  while (done < length) {
    uint64_t at = address + done;
    uint64_t n = std::min(unit - at % unit, length - done);
    // The chip programs whole words from a word-aligned address and ignores a shorter data
    // phase, so a range that starts or ends inside a word is filled out with 0xFF, which
    // leaves those cells as they are.
    std::memset(word, 0xFF, sizeof word);
    std::memcpy(word + at % unit, data + done, size_t(n));
    at -= at % unit;
    uint8_t cmd[kMaxSpiCommandBytes] = {kOpAaiProgram};
    uint32_t c = 1;
    if (done == 0) {
      Command(kSpiWriteEnable);
      if (!WriteEnabled(ReadStatus())) break;
      cmd[1] = uint8_t(at >> 16);
      cmd[2] = uint8_t(at >> 8);
      cmd[3] = uint8_t(at);
      c = 4;
    }
    Transfer(c, cmd, uint32_t(unit), word, 0, nullptr, false);
    bool timedOut = false;
    PollWhileBusy(kProgramLimitMs, &timedOut);
    if (timedOut) break;
    if (!verify) DebugPrintf(*ctx, 1, "Skip Verification\n");
    done += n;
  }
  Command(kSpiWriteDisable);
  // The chip is read back only once it has left the auto-increment mode, so the written range
  // is compared as a whole; the count ends at the first byte that differs.
  if (verify && done != 0) done = Read(address, done, const_cast<uint8_t*>(data), true);
  DebugPrintf(*ctx, 1, "Spi_Write end\n");
  return done;
}

uint64_t CGenSPI::BlankCheck(uint64_t address, uint64_t length) {
  uint8_t erased[kBlankCheckBlock];
  std::memset(erased, 0xFF, sizeof erased);
  uint64_t done = 0;
  while (done < length) {
    uint64_t n = std::min(kBlankCheckBlock, length - done);
    uint64_t same = Read(address + done, n, erased, true);
    if (same < n) return done + same;
    done += n;
  }
  return done;
}

uint64_t CGenSPI::Erase(bool verify) {
  DebugPrintf(*ctx, 1, "CGenSPI::Erase() begins\n");
  DebugPrintf(*ctx, 1, "CGenSPI::Erase(): asic_class: %x\n", ctx->asicClass);
  DebugPrintf(*ctx, 1, "CGenSPI::Erase(): asic_id: %x\n", ctx->deviceId);
  DebugPrintf(*ctx, 1, "CGenSPI::Erase(): asic_name: %s\n", ctx->asicName.c_str());
  if (!row) return 0;
  if (row->commands[kSpiChipErase].opcode == 0x60 &&
      row->commands[kSpiEnableWriteStatus].opcode == 0x50 && !CheckStatusBits(3))
    WriteStatus(0);
  Command(kSpiWriteEnable);
  if (!WriteEnabled(ReadStatus())) return 0;
  Command(kSpiChipErase);
  bool timedOut = false;
  uint8_t status = PollWhileBusy(kChipEraseLimitMs, &timedOut);
  if (timedOut) DebugPrintf(*ctx, 1, "hit timeout in bulk erase\n");
  if (Busy(status) || WriteEnabled(status)) return 0;
  if (!verify) {
    DebugPrintf(*ctx, 1, "Skip Verification\n");
    return WorkingSize();
  }
  uint64_t blank = BlankCheck(0, WorkingSize());
  DebugPrintf(*ctx, 1, "CGenSPI::Erase() ends\n");
  return blank;
}

uint64_t CGenSPI::SectorErase(uint64_t sector, bool verify) {
  if (!row || row->sectorSize == 0 || row->commands[kSpiSectorErase].opcode == 0) return 0;
  uint64_t address = sector * row->sectorSize;
  Command(kSpiWriteEnable);
  if (!WriteEnabled(ReadStatus())) return 0;
  // The command sets give the sector erase no address bytes; the chip needs three.
  SpiCommandDescriptor erase = row->commands[kSpiSectorErase];
  if (erase.addressBytes == 0) erase.addressBytes = 3;
  uint8_t cmd[kMaxSpiCommandBytes];
  uint32_t n = BuildCommand(cmd, erase, uint32_t(address));
  if (n == 0 || Transfer(n, cmd, 0, nullptr, 0, nullptr, false) != n) return 0;
  uint8_t status = PollWhileBusy(kSectorEraseLimitMs);
  if (Busy(status) || WriteEnabled(status)) return 0;
  if (!verify) return row->sectorSize;
  return BlankCheck(address, row->sectorSize);
}

void CGenSPI::LoadSoftwareSpi(const TableWord* records, const TableWord* end) {
  for (const TableWord* r = records; r && RecordFits(r, end); r = NextRecord(r)) {
    if (KindOf(r) == kSwspiReg) {
      // Pad mask, pad enable, pad output, pad input: the three output lines are bits of the
      // output register, the input line a bit of the input register.
      pins[kPinChipSelect].reg = pins[kPinClock].reg = pins[kPinDataOut].reg = uint32_t(Arg(r, 2));
      pins[kPinDataIn].reg = uint32_t(Arg(r, 3));
    } else if (KindOf(r) == kSwspiBit) {
      for (int i = 0; i < 4; ++i) {
        pins[size_t(i)].bit = uint32_t(Arg(r, 2 * i));
        pins[size_t(i)].invert = uint8_t(Arg(r, 2 * i + 1) != 0);
      }
    } else if (KindOf(r) != kSwspiDelay) {
      break;
    }
  }
}

}  // namespace flash
