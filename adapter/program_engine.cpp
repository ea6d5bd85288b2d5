#include "adapter/program_engine.h"

#include <algorithm>
#include <vector>

#include "image/signature.h"

namespace flashcmd::engine {

using flash::CFlash;

int EndLocked(CFlashCmd& cmd, std::uint8_t number, int result) {
  CFlash::CloseAccess(*cmd.flash);
  LockRom(cmd, number);
  return Result(cmd, result);
}

int EndRetryable(CFlashCmd& cmd, std::uint8_t number, int result) {
  if (cmd.retries != 0) return Result(cmd, result);
  return EndLocked(cmd, number, result);
}

int SelectForWriting(CFlashCmd& cmd, std::uint8_t number) {
  if (!SelectAdapter(cmd, number)) return kResultAdapterNotFound;
  const std::uint64_t romSize = CFlash::GetRomSize(*cmd.flash);
  if (romSize > kWorkBytes || romSize > flash::kRomBufferBytes) {
    flash::DebugPrintf(*cmd.flash, 1, "  rom size 0x%x > buffer size 0x%x\n", unsigned(romSize),
                       unsigned(kWorkBytes));
    CFlash::CloseAccess(*cmd.flash);
    return kResultReadFailed;
  }
  CFlash::CloseAccess(*cmd.flash);
  UnlockRom(cmd, number);
  return SelectAdapter(cmd, number) ? kResultOk : kResultAdapterNotFound;
}

bool ReadWholeRom(CFlashCmd& cmd) {
  CFlash& ctx = *cmd.flash;
  const std::uint64_t size = CFlash::GetRomSize(ctx);
  const std::uint64_t romSize = std::min<std::uint64_t>(size, kWorkBytes);
  cmd.workLength = CFlash::Read(ctx, 0, romSize, cmd.work.get());
  cmd.workLength = std::min<std::uint64_t>(cmd.workLength, romSize);
  // The read opens the access when it is not open, and that open may find another part: the
  // bytes read are then not the whole ROM the sequence goes on to write.
  if (CFlash::GetRomSize(ctx) != size) {
    flash::DebugPrintf(ctx, 1, "  rom size 0x%x after a read of 0x%x bytes\n",
                       unsigned(CFlash::GetRomSize(ctx)), unsigned(romSize));
    return false;
  }
  return cmd.workLength >= romSize;
}

bool WriteAndVerify(CFlashCmd& cmd, const std::uint8_t* expected, std::uint64_t length,
                    bool compare) {
  cmd.verifyPosition = 0;
  cmd.progress = CFlash::Write(*cmd.flash, 0, length, expected);
  if (cmd.progress < length) return false;
  if (!compare) return true;
  std::vector<std::uint8_t> back(length);
  std::transform(expected, expected + length, back.begin(),
                 [](std::uint8_t b) { return std::uint8_t(~b); });
  if (CFlash::Read(*cmd.flash, 0, length, back.data()) < length) return false;
  cmd.verifyPosition =
      std::uint64_t(std::mismatch(back.begin(), back.end(), expected).first - back.begin());
  return cmd.verifyPosition >= length;
}

bool SignatureHolds(CFlashCmd& cmd, const std::uint8_t* image, std::uint64_t length) {
  if (cmd.flash->asicClass < 21) return true;
  return EvaluateImageSignature(image, length, false) == SignatureVerdict::kPass;
}

}  // namespace flashcmd::engine
