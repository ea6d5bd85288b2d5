// Pieces the three program engines share: the checksum fix-up of an image they changed, the
// serial ROM-type override, the board's strap bits and the board's own check of an image.
#include <algorithm>

#include "adapter/flash_cmd.h"

namespace flashcmd {

void FixImageChecksums(std::uint8_t* image, std::size_t length, std::uint64_t legacyLength) {
  const std::size_t n = std::size_t(std::min<std::uint64_t>(legacyLength, length));
  if (n <= 0x21) return;
  image[0x21] = 0;
  if (ImageHasKelpMarker(image, n)) {
    // The 32-bit sum covers its own slot, so the slot is 0 while it is computed: the value
    // then depends on the image alone and a checker can recompute it.
    const std::uint64_t at = ImageU16(image, n, ImageRomHeaderOffset(image, n) + 0x0E);
    if (at != 0 && ImageHas(n, at, 4)) {
      hwaccess::PutLe32(image + at, 0);
      hwaccess::PutLe32(image + at, ImageChecksum32(image, n));
    }
  }
  // The system firmware checks the plain byte sum of the legacy image; skipped ranges are the
  // flasher's own business.
  const std::uint8_t sum = std::uint8_t(ByteSumSkipping(image, n, false, nullptr, 0));
  image[0x21] = std::uint8_t(-sum);
}

void OverrideSerialRomType(CFlashCmd& cmd) {
  flash::CFlash& ctx = *cmd.flash;
  if (ctx.romType != flash::TYPE_TOLM_AT25F && ctx.romType != flash::TYPE_TOLM_STM25P &&
      ctx.romType != flash::TYPE_TOLM_SST) {
    return;
  }
  if (cmd.forceSst) {
    ctx.romType = flash::TYPE_TOLM_SST;
    ctx.sectorSize = 0;
  } else if (cmd.forceSt) {
    ctx.romType = flash::TYPE_TOLM_STM25P;
    ctx.sectorSize = 128;
  } else if (cmd.forceAtmel) {
    ctx.romType = flash::TYPE_TOLM_AT25F;
    ctx.sectorSize = 128;
  }
}

bool PatchStrapBits(CFlashCmd& cmd, std::uint16_t deviceId, std::uint8_t* image,
                    std::size_t length) {
  const bool strapped = (deviceId >= 0x6600 && deviceId <= 0x663F) ||
                        (deviceId >= 0x6780 && deviceId <= 0x679F) ||
                        (deviceId >= 0x6800 && deviceId <= 0x681F);
  if (!strapped) return false;
  flash::CFlash& ctx = *cmd.flash;
  ctx.WriteRegister(0x100, 0x20C);
  const std::uint32_t bits = (ctx.ReadRegister(0x104) & 0x600) >> 9;
  if (bits == 0 || length <= 0xAD) return false;
  image[0xAD] = std::uint8_t((image[0xAD] & 0xFC) | bits);
  return true;
}

bool CheckImageForBoard(CFlashCmd& cmd, const std::uint8_t* image, std::size_t imageLength,
                        std::uint64_t romBytes) {
  flash::CFlash& ctx = *cmd.flash;
  if (romBytes != 0) {
    ctx.boardId = std::uint16_t(ImageU32(image, imageLength, 0xAC) >> 16);
    ctx.boardSku[0] = std::uint8_t(((ImageU32(image, imageLength, 0xB4) >> 16) & 0xF) << 4 |
                                   (ImageU32(image, imageLength, 0xB8) & 0xF));
  }
  return flash::CFlash::RunOpenHook(ctx, ctx.subTable);
}

}  // namespace flashcmd
