// Rewriting a ROM's own identity: the subsystem IDs (ProgramSubsystemIds) and, besides them, the
// part-number text and the boot message (ProgramModifiedImage). Both read the ROM, change the
// bytes in the work buffer, fix the checksums and write the result back.
#include <algorithm>
#include <cstring>

#include "adapter/program_engine.h"

namespace flashcmd {
namespace {

using engine::EndLocked;
using engine::EndRetryable;
using engine::Result;
using flash::CFlash;

constexpr std::size_t kKelpPartNumberRoom = 20;

// Where the two halves of the subsystem IDs live in the legacy image.
struct IdLocation {
  std::uint64_t lowAt = 0, highAt = 0;
  std::uint32_t lowMask = 0xFFFF, highMask = 0xFFFF0000;
  unsigned lowShift = 0, highShift = 16;
};

bool ListedDevice(std::uint16_t device) {
  const std::uint16_t ranges[][2] = {{0x5E48, 0x5E57}, {0x5648, 0x5653}, {0x3150, 0x3157},
                                     {0x3E50, 0x3E57}, {0x5460, 0x5467}, {0x5B60, 0x5B67}};
  return std::any_of(std::begin(ranges), std::end(ranges),
                     [device](const auto& r) { return device >= r[0] && device <= r[1]; });
}

std::uint32_t Word(const CFlashCmd& cmd, std::uint64_t at) {
  return ImageU32(cmd.work.get(), std::size_t(cmd.workLength), at);
}

std::uint32_t Fields(const IdLocation& l, std::uint32_t low, std::uint32_t high) {
  return ((low & l.lowMask) >> l.lowShift) | (((high & l.highMask) >> l.highShift) << 16);
}

// A candidate counts only when both halves read from it equal one of the known ID pairs, as
// the IDs later read from and written to it are both halves.
bool FindIdLocation(const CFlashCmd& cmd, std::uint32_t highMask, std::uint32_t current,
                    std::uint32_t header, IdLocation& found) {
  const std::size_t length = std::size_t(cmd.workLength);
  auto matches = [&](const IdLocation& l) {
    if (!ImageHas(length, l.lowAt, 4) || !ImageHas(length, l.highAt, 4)) return false;
    const std::uint32_t ids = Fields(l, Word(cmd, l.lowAt), Word(cmd, l.highAt));
    const std::uint32_t wanted = Fields(l, 0xFFFFFFFF, 0xFFFFFFFF);
    return (ids & wanted) == (current & wanted) || (ids & wanted) == (header & wanted);
  };
  const IdLocation candidates[] = {
      {0x76, 0x76, 0xFFFF, highMask, 0, 16},
      {0x74, 0x74, 0xFFFF, 0xFFFF0000, 0, 16},
      {0x74, 0x7C, 0xFFFF, 0xFFFF0000, 0, 16},
      {0x80, 0x74, 0x1FFFE, 0x1FFFE, 1, 1},
  };
  for (const IdLocation& l : candidates) {
    if (matches(l)) {
      found = l;
      return true;
    }
  }
  return false;
}

// New values go into their fields only; every other bit of the words stays.
void StoreIds(CFlashCmd& cmd, const IdLocation& l, bool setHigh, std::uint16_t high, bool setLow,
              std::uint16_t low) {
  std::uint8_t* work = cmd.work.get();
  if (setHigh) {
    const std::uint32_t w = Word(cmd, l.highAt);
    hwaccess::PutLe32(work + l.highAt,
                      (w & ~l.highMask) | ((std::uint32_t{high} << l.highShift) & l.highMask));
  }
  if (setLow) {
    const std::uint32_t w = Word(cmd, l.lowAt);
    hwaccess::PutLe32(work + l.lowAt,
                      (w & ~l.lowMask) | ((std::uint32_t{low} << l.lowShift) & l.lowMask));
  }
}

struct Prepared {
  std::uint64_t legacyLength = 0;
  std::uint32_t current = 0, header = 0;
  std::uint64_t headerAt = 0;
  IdLocation location;
};

// Steps 1 to 9 of both engines: select, unlock, read and find the IDs. 0 when prepared.
int Prepare(CFlashCmd& cmd, std::uint8_t number, bool modified, Prepared& p) {
  if (int r = engine::SelectForWriting(cmd, number)) return r;
  cmd.progress = cmd.verifyPosition = 0;
  cmd.imageValid = cmd.settingsPreserved = 0;
  if (modified) cmd.ssid16Unsupported = 0;
  CFlash& ctx = *cmd.flash;
  if (CFlash::GetRomSize(ctx) == 0) return EndLocked(cmd, number, kResultFlashNotDetected);
  OverrideSerialRomType(cmd);
  p.legacyLength = CFlash::BIOSSize(ctx, 0, nullptr, 0);
  if (!engine::ReadWholeRom(cmd)) return EndLocked(cmd, number, kResultReadFailed);
  const std::uint8_t* work = cmd.work.get();
  const std::size_t length = std::size_t(cmd.workLength);
  ImageChain chain;
  BuildImageChain(chain, work, length);
  if (chain.Count() == 0 || chain.Entry(0)->kind == ImageChainEntry::kEfi)
    return EndLocked(cmd, number, kResultInvalidImage);
  cmd.imageValid = CFlash::BIOSCheck(ctx, 0, length, work);
  if (cmd.imageValid != 1) return EndLocked(cmd, number, kResultInvalidImage);
  cmd.imageRomHeader = ImageRomHeaderOffset(work, length);
  cmd.imageIsKelp = ImageHasKelpMarker(work, length);

  // The device ID is the upper half of the first dword.
  const std::uint16_t device = std::uint16_t(ctx.ReadConfigDword(0) >> 16);
  p.current = ctx.ReadConfigDword(0x2C);
  p.headerAt = cmd.imageRomHeader + (cmd.imageIsKelp ? 0x18 : 0x1C);
  p.header = ImageU32(work, length, p.headerAt);
  // The listed devices keep two other bits beside a 14-bit subsystem ID.
  const std::uint32_t highMask = ListedDevice(device) ? 0x3FFF0000 : 0xFFFF0000;
  if (modified && ListedDevice(device) && cmd.newSsidValue > 0x3FFF) {
    cmd.ssid16Unsupported = 1;
    return kResultConfirm;
  }
  if (!FindIdLocation(cmd, highMask, p.current, p.header, p.location))
    return EndLocked(cmd, number, kResultInvalidImage);
  return kResultOk;
}

std::uint32_t OldIds(const CFlashCmd& cmd, const Prepared& p) {
  return Fields(p.location, Word(cmd, p.location.lowAt), Word(cmd, p.location.highAt));
}

void StoreHeaderIds(CFlashCmd& cmd, const Prepared& p, std::uint32_t ids) {
  if (ImageHas(std::size_t(cmd.workLength), p.headerAt, 4))
    hwaccess::PutLe32(cmd.work.get() + p.headerAt, ids);
}

int EraseStep(CFlashCmd& cmd, std::uint8_t number);

int WriteStep(CFlashCmd& cmd, std::uint8_t number) {
  const bool ok = engine::WriteAndVerify(cmd, cmd.work.get(), cmd.workLength, true);
  if (ok) return EndLocked(cmd, number, kResultOk);
  return EndRetryable(cmd, number, kResultFailed);
}

int EraseStep(CFlashCmd& cmd, std::uint8_t number) {
  CFlash& ctx = *cmd.flash;
  // The changed bytes lie inside the signed legacy image of the newer families: a change that
  // breaks the signature is refused before anything is erased.
  if (!engine::SignatureHolds(cmd, cmd.work.get(), cmd.workLength))
    return EndLocked(cmd, number, kResultSignatureFailed);
  // Parts without a whole-chip erase are written as the image engine writes them.
  if (!ctx.eraseAll) return WriteStep(cmd, number);
  cmd.progress = CFlash::BulkErase(ctx);
  if (cmd.progress == CFlash::GetRomSize(ctx)) return Result(cmd, kResultWrite);
  return EndRetryable(cmd, number, kResultNotErased);
}

// The part-number field of the modify engine. False when the new text does not fit its room
// with a terminator left.
bool WritePartNumber(CFlashCmd& cmd) {
  std::uint8_t* work = cmd.work.get();
  const std::size_t length = std::size_t(cmd.workLength);
  char raw[64] = {};
  const std::size_t rawLength = ExtractBiosPartNumber(work, length, raw, 63, true);
  cmd.imagePartNumber[0] = '\0';
  ExtractBiosPartNumber(work, length, cmd.imagePartNumber, sizeof cmd.imagePartNumber - 1, false);
  const std::size_t text = std::strlen(cmd.newPartNumber);
  if (cmd.imageIsKelp) {
    std::uint64_t at = 0x80;
    std::size_t room = kKelpPartNumberRoom;
    const std::uint64_t pointer = ImageU16(work, length, 0x6E);
    if (pointer != 0) {
      at = pointer;
      std::size_t n = 0;
      while (at + n < length && work[at + n] != 0 && n < room) ++n;
      while (at + n < length && work[at + n] == 0 && n < room) ++n;
      room = n;
    }
    cmd.partNumberFieldLength = std::uint32_t(room);
    if (text + 1 > room || !ImageHas(length, at, room)) return false;
    std::memcpy(work + at, cmd.newPartNumber, text);
    std::size_t i = text;
    if (pointer != 0)
      for (; i + 1 < room; ++i) work[at + i] = ' ';
    for (; i < room; ++i) work[at + i] = 0;
    return true;
  }
  // Older images: the line is rewritten where it was measured (after the CR LF that opens it);
  // the byte that ended it stays, so the whole room may hold text.
  std::uint64_t at = ImageU16(work, length, 0x6E);
  if (at == 0) at = 0x80;
  for (int k = 0; k < 2 && at < length && (work[at] == '\r' || work[at] == '\n'); ++k) ++at;
  cmd.partNumberFieldLength = std::uint32_t(rawLength);
  if (text > rawLength || !ImageHas(length, at, rawLength)) return false;
  std::memcpy(work + at, cmd.newPartNumber, text);
  for (std::size_t i = text; i < rawLength; ++i) work[at + i] = ' ';
  return true;
}

// The boot message of "KELP" images. False when the area is not found inside the bytes read or
// the new text does not fit it.
bool WriteBootMessage(CFlashCmd& cmd) {
  std::uint8_t* work = cmd.work.get();
  const std::size_t length = std::size_t(cmd.workLength);
  std::uint64_t p = 0x94;
  const std::uint64_t pointer = ImageU16(work, length, 0x6E);
  if (pointer != 0) {
    p = pointer;
    while (p < length && work[p] != 0) ++p;
    while (p < length && work[p] == 0) ++p;
    p = std::min(p, pointer + 20);
  }
  for (int zeros = 0; p < length && zeros < 3; ++p)
    if (work[p] == 0) ++zeros;
  while (p < length && (work[p] == '\r' || work[p] == '\n')) ++p;
  std::uint64_t end = p;
  while (end < length && work[end] != '\r' && work[end] != '\n') ++end;
  if (end >= length) return false;
  cmd.bootMessageLength = std::uint32_t(end - p);
  const std::size_t old =
      std::min<std::size_t>(cmd.bootMessageLength, sizeof cmd.oldBootMessage - 1);
  std::memcpy(cmd.oldBootMessage, work + p, old);
  cmd.oldBootMessage[old] = '\0';
  if (char* blanks = std::strstr(cmd.oldBootMessage, "  ")) *blanks = '\0';
  const std::size_t text = std::strlen(cmd.newBootMessage);
  if (text + 1 > cmd.bootMessageLength) return false;
  std::memcpy(work + p, cmd.newBootMessage, text);
  std::memset(work + p + text, ' ', cmd.bootMessageLength - text);
  return true;
}

}  // namespace

int ProgramSubsystemIds(CFlashCmd& cmd, std::uint8_t number, std::uint32_t& ids, bool program) {
  if (cmd.state == kResultErase) return EraseStep(cmd, number);
  if (cmd.state == kResultWrite) return WriteStep(cmd, number);
  const std::uint16_t newSvid = std::uint16_t(ids), newSsid = std::uint16_t(ids >> 16);
  Prepared p;
  if (int r = Prepare(cmd, number, false, p)) return Result(cmd, r);
  ids = OldIds(cmd, p);
  StoreIds(cmd, p.location, true, newSsid, true, newSvid);
  StoreHeaderIds(cmd, p, std::uint32_t{newSsid} << 16 | newSvid);
  FixImageChecksums(cmd.work.get(), std::size_t(cmd.workLength), p.legacyLength);
  if (program) return Result(cmd, kResultErase);
  return EndLocked(cmd, number, kResultOk);
}

int ProgramModifiedImage(CFlashCmd& cmd, std::uint8_t number, std::uint32_t& ids) {
  if (cmd.state == kResultErase) return EraseStep(cmd, number);
  if (cmd.state == kResultWrite) return WriteStep(cmd, number);
  if (cmd.state == kResultConfirm) {
    const bool refused = cmd.ssid16Unsupported == 1 ||
                         (cmd.modifyBootMessage && !cmd.imageIsKelp) || !cmd.lengthsAccepted ||
                         !cmd.textsFit;
    if (refused) return EndLocked(cmd, number, kResultCannotModify);
    return Result(cmd, kResultErase);
  }

  cmd.textsFit = 1;
  Prepared p;
  if (int r = Prepare(cmd, number, true, p)) return Result(cmd, r);
  std::uint8_t* work = cmd.work.get();
  const std::size_t length = std::size_t(cmd.workLength);
  if (cmd.modifySsid || cmd.modifySvid) {
    ids = OldIds(cmd, p);
    StoreIds(cmd, p.location, cmd.modifySsid, cmd.newSsidValue, cmd.modifySvid, cmd.newSvidValue);
    // A half that was not asked for keeps the ROM's value.
    const std::uint32_t high = cmd.modifySsid ? cmd.newSsidValue : p.header >> 16;
    const std::uint32_t low = cmd.modifySvid ? cmd.newSvidValue : p.header & 0xFFFF;
    StoreHeaderIds(cmd, p, high << 16 | low);
  }
  if (cmd.modifyPartNumber) {
    if (!IsOptionRom(work, length)) return EndLocked(cmd, number, kResultInvalidImage);
    if (!WritePartNumber(cmd)) cmd.textsFit = 0;
  }
  if (cmd.modifyBootMessage && cmd.imageIsKelp && !WriteBootMessage(cmd)) cmd.textsFit = 0;
  FixImageChecksums(work, length, p.legacyLength);
  if (cmd.modifySsid || cmd.modifySvid || cmd.modifyPartNumber || cmd.modifyBootMessage)
    return Result(cmd, kResultConfirm);
  return EndLocked(cmd, number, kResultOk);
}

}  // namespace flashcmd
