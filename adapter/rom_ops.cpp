// The single-purpose operations on one adapter's flash: checksums of ranges, the verify against
// a file, the read-back test and the status register. Each selects the adapter, works through
// the flash context and closes the ROM access before it returns.
#include <algorithm>

#include "adapter/flash_cmd.h"

namespace flashcmd {
namespace {

using flash::CFlash;

constexpr std::uint64_t kHeaderBytes = 256;
constexpr std::uint64_t kTestBytes = 1024;
constexpr int kTestPasses = 64;

int Begin(CFlashCmd& cmd, std::uint8_t number) {
  if (!SelectAdapter(cmd, number)) return kResultAdapterNotFound;
  if (CFlash::GetRomSize(*cmd.flash) == 0) {
    CFlash::CloseAccess(*cmd.flash);
    return kResultFlashNotDetected;
  }
  return kResultOk;
}

int Close(CFlashCmd& cmd, int result) {
  CFlash::CloseAccess(*cmd.flash);
  return result;
}

// A read never goes past the work buffer or the ROM; the ROM size the context knows stays as
// it is, so later operations still see the whole part.
std::uint64_t Bounded(CFlashCmd& cmd, std::uint64_t length) {
  const std::uint64_t limit = std::min<std::uint64_t>(CFlash::GetRomSize(*cmd.flash), kWorkBytes);
  if (length > limit)
    flash::DebugPrintf(*cmd.flash, 1, "  length 0x%x cut to 0x%x\n", unsigned(length),
                       unsigned(limit));
  return std::min(length, limit);
}

// Reads `length` bytes (bounded) from offset 0 into the work buffer; false when fewer arrived.
bool ReadWork(CFlashCmd& cmd, std::uint64_t& length) {
  length = Bounded(cmd, length);
  cmd.workLength = CFlash::Read(*cmd.flash, 0, length, cmd.work.get());
  return cmd.workLength >= length;
}

// As ReadWork for the reads whose bytes are saved or summed as the ROM (or the range asked
// for): a range the work buffer cannot hold is refused with both sizes, never cut, so that a
// part of it is never reported as the whole.
bool ReadWhole(CFlashCmd& cmd, std::uint64_t& length) {
  const std::uint64_t wanted = std::min<std::uint64_t>(length, CFlash::GetRomSize(*cmd.flash));
  if (wanted > kWorkBytes) {
    Print(cmd, "Can not read 0x%X bytes of rom into a 0x%X length buffer!\n", unsigned(wanted),
          unsigned(kWorkBytes));
    cmd.workLength = 0;
    return false;
  }
  return ReadWork(cmd, length);
}

std::uint32_t SumWork(CFlashCmd& cmd, std::uint64_t length) {
  return flash::RomChecksum(*cmd.flash, 0, length, cmd.work.get());
}

int CompareChecksum(CFlashCmd& cmd, std::uint64_t length, std::uint16_t expected) {
  cmd.romChecksum = SumWork(cmd, length);
  return std::uint16_t(cmd.romChecksum) == expected ? kResultOk : kResultFailed;
}

}  // namespace

int CheckBiosChecksum(CFlashCmd& cmd, std::uint8_t number, std::uint16_t expected) {
  if (int r = Begin(cmd, number)) return r;
  std::uint64_t length = kHeaderBytes;
  if (!ReadWork(cmd, length)) return Close(cmd, kResultReadFailed);
  length = RomImageLength(cmd.work.get(), std::size_t(cmd.workLength));
  const bool complete = ReadWhole(cmd, length);
  CFlash::CloseAccess(*cmd.flash);
  if (!complete) return kResultReadFailed;
  return CompareChecksum(cmd, length, expected);
}

int ReadRomRange(CFlashCmd& cmd, std::uint8_t number, std::uint64_t length,
                 std::uint16_t expected) {
  if (int r = Begin(cmd, number)) return r;
  if (length == 0) {
    // Only the first image's length is taken from this read: its first megabyte serves.
    length = CFlash::GetRomSize(*cmd.flash);
    if (!ReadWork(cmd, length)) return Close(cmd, kResultReadFailed);
    length = RomImageLength(cmd.work.get(), std::size_t(cmd.workLength));
    length = (length + 0xFFFF) & ~std::uint64_t{0xFFFF};
  }
  const bool complete = ReadWhole(cmd, length);
  CFlash::CloseAccess(*cmd.flash);
  if (!complete) return kResultReadFailed;
  return CompareChecksum(cmd, length, expected);
}

int ReadRomHeader(CFlashCmd& cmd, std::uint8_t number, std::uint64_t length) {
  if (int r = Begin(cmd, number)) return r;
  if (length == 0) {
    std::uint64_t header = kHeaderBytes;
    if (!ReadWork(cmd, header)) return Close(cmd, kResultReadFailed);
    length = CFlash::GetRomSize(*cmd.flash);
  }
  const bool complete = ReadWhole(cmd, length);
  // The legacy image's size is taken while the context still knows the ROM.
  const std::uint64_t legacy =
      std::min(CFlash::BIOSSize(*cmd.flash, 0, cmd.work.get(), cmd.workLength), cmd.workLength);
  CFlash::CloseAccess(*cmd.flash);
  if (!complete) return kResultReadFailed;
  cmd.romChecksum = SumWork(cmd, legacy);
  return kResultOk;
}

int VerifyRom(CFlashCmd& cmd, std::uint8_t number, const std::uint8_t* buffer,
              std::uint64_t length) {
  cmd.verifyPosition = 0;
  if (int r = Begin(cmd, number)) return r;
  const bool complete = ReadWork(cmd, length);
  CFlash::CloseAccess(*cmd.flash);
  if (!complete) return kResultReadFailed;
  const std::uint8_t* work = cmd.work.get();
  const auto diff = std::mismatch(work, work + length, buffer).first;
  cmd.verifyPosition = std::uint64_t(diff - work);
  return cmd.verifyPosition < length ? kResultFailed : kResultOk;
}

int TestRom(CFlashCmd& cmd, std::uint8_t number) {
  if (int r = Begin(cmd, number)) return cmd.state = r;
  CFlash& ctx = *cmd.flash;
  std::uint64_t length = ctx.asicClass == 6 ? CFlash::GetRomSize(ctx) : kTestBytes;
  const int passes =
      ctx.romType == flash::TYPE_SI2C || ctx.romType == flash::TYPE_SII1930 ? 1 : kTestPasses;
  // A read that comes back short is no consistent read.
  if (!ReadWork(cmd, length)) return cmd.state = Close(cmd, kResultFailed);
  const std::uint32_t reference = SumWork(cmd, length);
  for (int pass = 0; pass < passes; ++pass) {
    std::uint64_t again = length;
    if (!ReadWork(cmd, again) || SumWork(cmd, length) != reference)
      return cmd.state = Close(cmd, kResultFailed);
  }
  return cmd.state = Close(cmd, kResultOk);
}

int ReadRomStatus(CFlashCmd& cmd, std::uint8_t number, std::uint8_t& status) {
  if (int r = Begin(cmd, number)) return r;
  status = flash::ReadStatus(*cmd.flash);
  CFlash::CloseAccess(*cmd.flash);
  return status == 0xFF ? kResultReadFailed : kResultOk;
}

int WriteRomStatus(CFlashCmd& cmd, std::uint8_t number, std::uint8_t status) {
  if (int r = Begin(cmd, number)) return r;
  const bool ok = flash::WriteStatus(*cmd.flash, status);
  CFlash::CloseAccess(*cmd.flash);
  return ok ? kResultOk : kResultReadFailed;
}

namespace {

int WriteAndReadBack(CFlashCmd& cmd, std::uint8_t number, std::uint8_t value,
                     std::uint8_t* status) {
  const int written = WriteRomStatus(cmd, number, value);
  std::uint8_t back = 0xFF;
  const int read = ReadRomStatus(cmd, number, back);
  if (status) *status = back;
  return written != kResultOk ? written : read;
}

}  // namespace

int LockRom(CFlashCmd& cmd, std::uint8_t number, std::uint8_t* status) {
  return WriteAndReadBack(cmd, number, kStatusLocked, status);
}

int UnlockRom(CFlashCmd& cmd, std::uint8_t number, std::uint8_t* status) {
  return WriteAndReadBack(cmd, number, kStatusUnlocked, status);
}

int LockHdcp(CFlashCmd& cmd, std::uint8_t number) {
  return WriteRomStatus(cmd, number, kStatusHdcpLock);
}

int CheckRomLock(CFlashCmd& cmd, std::uint8_t number, std::uint8_t& status) {
  status = 0;
  if (int r = ReadRomStatus(cmd, number, status)) return r;
  if (!StatusShowsLock(status)) return kResultNotLocked;
  const std::uint8_t locked = status;
  WriteRomStatus(cmd, number, kStatusUnlocked);
  ReadRomStatus(cmd, number, status);
  const int result = StatusShowsLock(status) ? kResultOk : kResultLockNotHeld;
  // The check must not be what leaves the ROM open: the restored lock is read back.
  std::uint8_t restored = 0xFF;
  const int written = WriteRomStatus(cmd, number, locked);
  const int read = ReadRomStatus(cmd, number, restored);
  if (written != kResultOk || read != kResultOk || !StatusShowsLock(restored)) {
    flash::DebugPrintf(*cmd.flash, 1, "  lock not restored: status %02X\n", restored);
    status = restored;
    return written != kResultOk ? written : kResultReadFailed;
  }
  return result;
}

int CFlashCmd_ReadQuadSR(CFlashCmd& cmd, std::uint8_t number, std::uint8_t& status) {
  flash::DebugPrintf(*cmd.flash, 1, "  Inside CFlashCmd_ReadQuadSR\n");
  if (int r = Begin(cmd, number)) return r;
  flash::DebugPrintf(*cmd.flash, 1, "  Calling  ReadQuadStatusRegister flash\n");
  flash::ReadStatus(*cmd.flash);
  status = flash::CFlash_ReadQuadStatusRegister(*cmd.flash);
  CFlash::CloseAccess(*cmd.flash);
  return status == 0xFF ? kResultReadFailed : kResultOk;
}

int CFlashCmd_WriteQuadSR(CFlashCmd& cmd, std::uint8_t number, std::uint64_t value) {
  flash::DebugPrintf(*cmd.flash, 1, "  Inside CFlashCmd_WriteQuadSR\n");
  if (int r = Begin(cmd, number)) return r;
  flash::DebugPrintf(*cmd.flash, 1, "  Calling  WriteQuadStatusRegister flash\n");
  const bool ok = flash::CFlash_WriteQuadStatusRegister(*cmd.flash, std::uint16_t(value));
  CFlash::CloseAccess(*cmd.flash);
  return ok ? kResultOk : kResultReadFailed;
}

}  // namespace flashcmd
