// Programming an image file: check it against the ROM, erase, write, read back and compare;
// for the microcontroller ROM type a firmware download instead. One step per call; `state`
// selects the next one.
#include <algorithm>
#include <cstring>
#include <vector>

#include "adapter/program_engine.h"
#include "image/signature.h"

namespace flashcmd {
namespace {

using engine::EndLocked;
using engine::EndRetryable;
using engine::Result;
using flash::CFlash;

constexpr std::uint64_t kRetainBytes = 256;
constexpr std::size_t kLineChars = 31;
constexpr std::size_t kOptionRomHeaderBytes = 52;

struct Call {
  CFlashCmd& cmd;
  std::uint8_t number;
  std::uint8_t* image;
  std::size_t length;
  ImageChain chain;

  CFlash& ctx() { return *cmd.flash; }
  const std::uint8_t* work() const { return cmd.work.get(); }
  std::size_t workLength() const { return std::size_t(cmd.workLength); }
  std::uint8_t Padded(std::uint64_t i) const { return i < length ? image[i] : 0xFF; }
  // Both sides carry a valid option ROM: the comparisons of IDs and texts apply.
  bool BothValid() const {
    return cmd.imageOptionRomLength != 0 && cmd.imageValid && cmd.romOptionRomLength != 0 &&
           cmd.romValid;
  }
};

// The retained block lies at the first skipped range.
std::uint64_t RetainAt(Call& c) {
  return c.ctx().skipCount != 0 ? c.ctx().skipList[0] : 0x1FF00;
}

// The part-number line of older images: at the word at 0x6E (0x80 when 0), without leading
// CR/LF, up to CR/LF or 31 characters; then only the word that starts "1xx-".
void ExtractLine(const std::uint8_t* bytes, std::size_t length, char* out) {
  std::uint64_t at = ImageU16(bytes, length, 0x6E);
  if (at == 0) at = 0x80;
  std::size_t n = 0;
  for (int skipped = 0; skipped < 2 && at < length && (bytes[at] == '\r' || bytes[at] == '\n');
       ++skipped) {
    ++at;
  }
  while (at < length && n < kLineChars && bytes[at] != '\r' && bytes[at] != '\n' &&
         bytes[at] != 0) {
    out[n++] = char(bytes[at++]);
  }
  out[n] = '\0';
  for (std::size_t i = 3; i < n; ++i) {
    if (out[i - 3] == '1' && out[i] == '-') {
      std::size_t end = i - 3;
      while (end < n && out[end] != ' ') ++end;
      std::memmove(out, out + i - 3, end - (i - 3));
      out[end - (i - 3)] = '\0';
      break;
    }
  }
}

std::uint16_t HeaderWord(const std::uint8_t* bytes, std::size_t length, std::uint64_t field) {
  return ImageU16(bytes, length, ImageRomHeaderOffset(bytes, length) + field);
}

int SignatureStep(Call& c) {
  if (c.ctx().asicClass >= 21) {
    if (EvaluateImageSignature(c.image, c.length, false) != SignatureVerdict::kPass)
      return EndLocked(c.cmd, c.number, kResultSignatureFailed);
    Print(c.cmd, "The result of RSA signature verify is PASS.\n");
    return Result(c.cmd, kResultSignatureOk);
  }
  Print(c.cmd, "older ASIC, vbios is not signed.\n");
  return Result(c.cmd, kResultErase);
}

int PartNumberStep(Call& c) {
  if (!c.BothValid()) return SignatureStep(c);
  CFlashCmd& cmd = c.cmd;
  cmd.romPartNumber[0] = cmd.imagePartNumber[0] = '\0';
  ExtractLine(c.work(), c.workLength(), cmd.romPartNumber);
  ExtractLine(c.image, c.length, cmd.imagePartNumber);
  if (cmd.romPartNumber[0] == '1' && cmd.romPartNumber[3] == '-' && !cmd.force &&
      cmd.checkPartNumber) {
    for (int i = 0; i < 10 && cmd.romPartNumber[i] != '\0'; ++i) {
      if (cmd.romPartNumber[i] != cmd.imagePartNumber[i])
        return EndLocked(cmd, c.number, kResultPartNumberDiffers);
    }
  }
  return Result(cmd, kResultPartNumberChecked);
}

int SubsystemIdStep(Call& c) {
  if (!c.BothValid()) return PartNumberStep(c);
  CFlashCmd& cmd = c.cmd;
  cmd.oldSsid = HeaderWord(c.work(), c.workLength(), cmd.romIsKelp ? 0x1A : 0x1E);
  cmd.newSsid = HeaderWord(c.image, c.length, cmd.imageIsKelp ? 0x1A : 0x1E);
  if (cmd.oldSsid == cmd.newSsid || cmd.force || !cmd.checkSsid)
    return Result(cmd, kResultSsidChecked);
  return EndLocked(cmd, c.number, kResultSsidDiffers);
}

int StartStep(Call& c) {
  CFlashCmd& cmd = c.cmd;
  cmd.retainedRead = cmd.imageExceedsRom = 0;
  cmd.sequenceRomSize = 0;
  if (int r = engine::SelectForWriting(cmd, c.number)) return Result(cmd, r);
  cmd.progress = cmd.verifyPosition = 0;
  cmd.imageValid = cmd.romValid = cmd.settingsPreserved = 0;
  CFlash& ctx = c.ctx();
  if (ctx.romType == flash::TYPE_SII1930) return Result(cmd, kResultFirmwarePath);
  if (CFlash::GetRomSize(ctx) == 0) {
    Print(cmd, "Unknown flash rom size\n");
    return EndLocked(cmd, c.number, kResultFlashNotDetected);
  }
  OverrideSerialRomType(cmd);
  if (!engine::ReadWholeRom(cmd)) return EndLocked(cmd, c.number, kResultReadFailed);
  // The size this read covered is the ROM's for every later step: the read is what the checks
  // and the retained block come from.
  cmd.sequenceRomSize = CFlash::GetRomSize(ctx);
  const std::uint8_t* work = c.work();
  const std::size_t workLength = c.workLength();
  // The retained block is taken from this read, before anything is erased: every try of the
  // command writes these bytes, never ones read back from a ROM a failed try left half written.
  if (ctx.retainOffset && RetainAt(c) + kRetainBytes <= workLength) {
    std::copy_n(work + RetainAt(c), kRetainBytes, cmd.retained);
    cmd.retainedRead = 1;
  }
  ctx.romHasImage = CFlash::BIOSCheck(ctx, 0, workLength, work);
  if (!CheckImageForBoard(cmd, c.image, c.length, workLength))
    return EndLocked(cmd, c.number, kResultBoardRejected);

  if (ctx.asicClass == 6) {
    cmd.imageValid = 1;
  } else {
    const bool efiOnly = c.chain.Count() == 1 && c.chain.Entry(0)->kind == ImageChainEntry::kEfi;
    // The size check reads a whole option-ROM header; a shorter image has none.
    cmd.imageValid = efiOnly ? 1
                     : c.length >= kOptionRomHeaderBytes
                         ? CFlash::BIOSCheck(ctx, 0, c.length, c.image)
                         : 0;
    cmd.imageOptionRomLength = RomImageLength(c.image, c.length);
    cmd.romValid = CFlash::BIOSCheck(ctx, 0, std::min(c.length, workLength), work);
    cmd.romOptionRomLength = RomImageLength(work, workLength);
    if (cmd.romOptionRomLength != 0 && cmd.romValid) {
      cmd.romIsKelp = ImageHasKelpMarker(work, workLength);
      // The ROM's texts go to the record; the image's parse state stays the image's.
      ImageParseState romState;
      FillRecordTexts(cmd.adapters[c.number], romState, work, workLength);
    }
    if (!efiOnly) {
      if (cmd.imageOptionRomLength != 0 && cmd.imageValid) {
        cmd.imageRomHeader = ImageRomHeaderOffset(c.image, c.length);
        cmd.imageIsKelp = ImageHasKelpMarker(c.image, c.length);
        ReadImageInfo(cmd, c.image, c.length);
      }
      bool changed = false;
      if (workLength >= 2 && work[0] == 0x55 && work[1] == 0xAA && !cmd.newBios &&
          ctx.preserveCount != 0) {
        for (std::uint32_t i = 0; i < ctx.preserveCount && i < flash::kListCapacity; ++i) {
          const std::uint64_t at = ctx.preserveOffsets[i];
          const std::uint8_t mask = ctx.preserveMasks[i];
          if (at >= c.length || at >= workLength) continue;
          c.image[at] = std::uint8_t((c.image[at] & ~mask) | (work[at] & mask));
        }
        cmd.settingsPreserved = 1;
        changed = true;
      }
      const ImageChainEntry* first = c.chain.Entry(0);
      if (first && first->kind == ImageChainEntry::kLegacy &&
          PatchStrapBits(cmd, ctx.deviceId, c.image, c.length)) {
        changed = true;
      }
      if (changed && first && first->kind == ImageChainEntry::kLegacy)
        FixImageChecksums(c.image, c.length, first->size);
    }
  }

  if (!cmd.force && cmd.checkAlreadyProgrammed) {
    std::uint64_t i = 0;
    while (i < workLength && work[i] == c.Padded(i)) ++i;
    cmd.progress = i;
    // An image the ROM cannot hold is never already there, however its start compares: the
    // checks go on and the erase step refuses it with the sizes.
    if (i >= workLength && c.length <= workLength)
      return EndLocked(cmd, c.number, kResultAlreadyProgrammed);
  }
  if (!cmd.force && cmd.imageValid != 1) return EndLocked(cmd, c.number, kResultInvalidImage);

  if (c.BothValid() && !cmd.romIsKelp && !cmd.imageIsKelp) {
    cmd.oldMemSetting = ImageU16(work, workLength, HeaderWord(work, workLength, 0x48));
    cmd.newMemSetting = ImageU16(c.image, c.length, HeaderWord(c.image, c.length, 0x48));
    if (cmd.oldMemSetting != cmd.newMemSetting && !cmd.force && cmd.checkMemSetting)
      return EndLocked(cmd, c.number, kResultMemSettingDiffers);
    return Result(cmd, kResultMemSettingChecked);
  }
  return SubsystemIdStep(c);
}

int WriteStep(Call& c) {
  CFlashCmd& cmd = c.cmd;
  const bool verify = c.ctx().verifyAfterWrite != 0;
  // Every byte written, and, unless verification is off, every byte read back equal. The
  // retained block is part of `work` already, so it is written and compared with the rest.
  const bool ok = engine::WriteAndVerify(cmd, cmd.work.get(), cmd.workLength, verify);
  if (ok) return EndLocked(cmd, c.number, kResultOk);
  return EndRetryable(cmd, c.number, kResultFailed);
}

int EraseStep(Call& c) {
  CFlashCmd& cmd = c.cmd;
  CFlash& ctx = c.ctx();
  const std::uint64_t romSize = CFlash::GetRomSize(ctx);
  // An access opened again since the start may have found another part; nothing read at the
  // start would then describe what is erased.
  if (romSize != cmd.sequenceRomSize) {
    flash::DebugPrintf(ctx, 1, "  rom size 0x%x, read as 0x%x\n", unsigned(romSize),
                       unsigned(cmd.sequenceRomSize));
    return EndLocked(cmd, c.number, kResultReadFailed);
  }
  if (romSize < c.length) {
    Print(cmd, "Can not flash a 0x%x length image into a 0x%x length rom!", unsigned(c.length),
          unsigned(romSize));
    cmd.imageExceedsRom = 1;
    return EndLocked(cmd, c.number, kResultNotErased);
  }
  // A block to keep that the start's read did not reach cannot be kept: the ROM would get the
  // image's bytes there.
  if (ctx.retainOffset && !cmd.retainedRead) {
    Print(cmd, "Can not retain 0x%x bytes at 0x%x in a 0x%x length rom!\n", unsigned(kRetainBytes),
          unsigned(RetainAt(c)), unsigned(romSize));
    return EndLocked(cmd, c.number, kResultReadFailed);
  }
  // The ROM was read whole at the start; a retry on a reopened access still fits the buffer.
  cmd.workLength = std::min<std::uint64_t>(romSize, kWorkBytes);
  std::uint8_t* work = cmd.work.get();
  for (std::uint64_t i = 0; i < cmd.workLength; ++i) work[i] = c.Padded(i);
  if (cmd.retainedRead && RetainAt(c) + kRetainBytes <= cmd.workLength)
    std::copy_n(cmd.retained, kRetainBytes, work + RetainAt(c));
  if (!ctx.eraseAll) return WriteStep(c);
  cmd.progress = CFlash::BulkErase(ctx);
  if (cmd.progress == romSize) return Result(cmd, kResultWrite);
  Print(cmd, "programmed = %x, romsize = %x\n", unsigned(cmd.progress), unsigned(romSize));
  return EndRetryable(cmd, c.number, kResultNotErased);
}

int FirmwareChunkStep(Call& c) {
  CFlashCmd& cmd = c.cmd;
  cmd.lastWriteCount = CFlash::Write(c.ctx(), cmd.progress, c.length, c.image);
  cmd.progress += cmd.lastWriteCount;
  if (cmd.lastWriteCount >= c.length) return Result(cmd, kResultFirmwareChunk);
  CFlash::CloseAccess(c.ctx());
  return Result(cmd, kResultFailed);
}

int FirmwareCheckStep(Call& c) {
  CFlashCmd& cmd = c.cmd;
  CFlash& ctx = c.ctx();
  cmd.lastWriteCount = 0;
  cmd.romChecksum = flash::RomChecksum(ctx, 0, cmd.progress, nullptr);
  // The host's sum is the one the controller computes (the context's checksum over a buffer);
  // a plain byte sum could never equal the controller's, and every download would fail.
  cmd.imageChecksum =
      flash::RomChecksum(ctx, 0, std::min<std::uint64_t>(cmd.progress, c.length), c.image);
  int result = kResultFailed;
  if (cmd.force || cmd.romChecksum == cmd.imageChecksum) {
    // The back-end takes a write at 0xFFFF as the end of the download.
    cmd.lastWriteCount = CFlash::Write(ctx, 0xFFFF, c.length, c.image);
    result = cmd.lastWriteCount >= c.length ? kResultOk : kResultFailed;
  }
  CFlash::CloseAccess(ctx);
  return Result(cmd, result);
}

}  // namespace

int ProgramImage(CFlashCmd& cmd, std::uint8_t number, std::uint8_t* image, std::uint64_t length) {
  Call c{cmd, number, image, std::size_t(length), {}};
  BuildImageChain(c.chain, image, c.length);
  switch (cmd.state) {
    case kResultErase:
      return EraseStep(c);
    case kResultWrite:
      return WriteStep(c);
    case kResultFirmwareChunk:
      return FirmwareChunkStep(c);
    case kResultFirmwareCheck:
      return FirmwareCheckStep(c);
    case kResultFirmwareDone:
      return Result(cmd, kResultOk);
    case kResultMemSettingChecked:
      return SubsystemIdStep(c);
    case kResultSsidChecked:
      return PartNumberStep(c);
    case kResultPartNumberChecked:
      return SignatureStep(c);
    case kResultSignatureOk:
      return Result(cmd, kResultErase);
    default:
      return StartStep(c);
  }
}

}  // namespace flashcmd
