#include "image/dump.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "image/chain.h"
#include "image/efi_decompress.h"

namespace {

constexpr std::size_t kFormatBuffer = 2048;
constexpr std::uint32_t kMicrocodeOffset = 0x1A000;
constexpr std::uint32_t kMicrocodeMarker = 0x4375434D;  // "MCuC"
// Largest GOP driver the dump decompresses. The size comes from the stream header; real drivers
// taken from a ROM of a few MB are far smaller, so anything above is refused like a failed
// allocation instead of reserving up to 4 GiB on the word of the image.
constexpr std::uint32_t kMaxDriverSize = 16u * 1024 * 1024;

void VAppend(TextSink& sink, const char* format, va_list args) {
  char line[kFormatBuffer];
  const int n = std::vsnprintf(line, sizeof line, format, args);
  // A zero byte printed as a character (a signature of a short or damaged image: bytes past the
  // end read as 0) would end the text there and cut off the rest of the line with its line end.
  // It shows as '.', as the other bytes of the line show as themselves.
  const std::size_t end = n < 0 ? 0 : std::min<std::size_t>(std::size_t(n), sizeof line - 1);
  std::replace(line, line + end, '\0', '.');
  sink.Append(line);
}

// Bounded view of the bytes one part of the dump may read.
struct View {
  const std::uint8_t* data;
  std::size_t length;

  std::uint8_t U8(std::uint64_t at) const { return ImageU8(data, length, at); }
  std::uint16_t U16(std::uint64_t at) const { return ImageU16(data, length, at); }
  std::uint32_t U32(std::uint64_t at) const { return ImageU32(data, length, at); }
  std::uint64_t U64(std::uint64_t at) const { return ImageU64(data, length, at); }
  bool Has(std::uint64_t at, std::uint64_t count) const { return ImageHas(length, at, count); }

  // First offset below limit at which the bytes of needle stand (all inside the view).
  bool Find(std::string_view needle, std::uint64_t limit, std::uint64_t& at) const {
    if (needle.size() > length) return false;
    const std::uint64_t last = std::min<std::uint64_t>(limit, length - needle.size() + 1);
    for (std::uint64_t q = 0; q < last; ++q) {
      if (std::memcmp(data + q, needle.data(), needle.size()) == 0) {
        at = q;
        return true;
      }
    }
    return false;
  }

  // The NUL-terminated text at `at` (the end of the view ends it too) into out, cut to its
  // capacity; returns the offset after the terminator and the text's full length.
  std::uint64_t Text(std::uint64_t at, char* out, std::size_t capacity,
                     std::size_t* fullLength = nullptr) const {
    std::size_t n = 0;
    while (Has(at, 1) && data[at] != 0) {
      if (n + 1 < capacity) out[n] = static_cast<char>(data[at]);
      ++n;
      ++at;
    }
    if (capacity != 0) out[std::min(n, capacity - 1)] = '\0';
    if (fullLength != nullptr) *fullLength = n;
    return at + 1;
  }
};

const char* MachineName(std::uint16_t machine) {
  switch (machine) {
    case 0x014C:
      return "IA32";
    case 0x0200:
      return "IA64";
    case 0x8664:
      return "X64";
    case 0x0EBC:
      return "EBC";
    default:
      return "unknown";
  }
}

const char* SubsystemName(std::uint16_t subsystem) {
  switch (subsystem) {
    case 0x000A:
      return "EFI application";
    case 0x000B:
      return "EFI boot service driver";
    case 0x000C:
      return "EFI runtime driver";
    default:
      return "unknown";
  }
}

const char* CodeTypeName(std::uint8_t type) {
  switch (type) {
    case 0:
      return "PCAT Image";
    case 1:
      return "Open Firmware Image";
    case 2:
      return "HP PA RISC Image";
    case 3:
      return "EFI Image";
    default:
      return "Undefined";
  }
}

// The 32-bit value at the image offset held in the word at ROM header + 14.
std::uint32_t LegacyBiosIdtf(const View& image) {
  const std::uint64_t header = image.U16(0x48);
  return image.U32(image.U16(header + 14));
}

int ParseDecimal(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  return static_cast<int>(value);
}

// The three identification texts of an EFI option-ROM header, from offset 26 on.
void DumpEfiIds(const View& image, TextSink& sink) {
  char ids[3][34] = {};
  const std::size_t capacities[3] = {34, 8, 8};
  std::uint64_t at = 26;
  for (int i = 0; i < 3; ++i) {
    char text[34];
    std::size_t full = 0;
    at = image.Text(at, text, sizeof text, &full);
    if (full < capacities[i]) std::memcpy(ids[i], text, full + 1);
  }
  AppendText(sink, "  Uefi Ids from EFI_PCI_EXPANSION_ROM_HEADER: \n");
  AppendText(sink, "    UefiSourceRevision     %s\n", ids[0]);
  AppendText(sink, "    UefiSourceChangeList   %s\n", ids[1]);
  AppendText(sink, "    UefiBiosBuildNumber    %s\n", ids[2]);
}

// Decompresses the EFI driver and dumps it; false after a failure message.
bool DumpCompressedGop(const View& source, TextSink& sink) {
  std::uint32_t destinationSize = 0;
  std::uint32_t scratchSize = 0;
  if (flashcmd::EfiGetInfo(source.data, source.length, &destinationSize, &scratchSize) != 0) {
    AppendText(sink, "ERROR: UncompressedBuffer EfiGetInfo failed\n");
    return false;
  }
  std::vector<std::uint8_t> scratch;
  try {
    scratch.resize(scratchSize);
  } catch (const std::bad_alloc&) {
    AppendText(sink, "ERROR: Scratch Buffer allocation failed\n");
    return false;
  }
  std::vector<std::uint8_t> driver;
  try {
    if (destinationSize > kMaxDriverSize) throw std::bad_alloc();
    driver.resize(destinationSize);
  } catch (const std::bad_alloc&) {
    AppendText(sink, "ERROR: UncompressedBuffer Memory allocation failed\n");
    return false;
  }
  if (flashcmd::EfiDecompress(source.data, source.length, driver.data(), driver.size(),
                              scratch.data(), scratch.size()) != 0) {
    AppendText(sink, "ERROR: EfiDecompress Failed.\n");
    return false;
  }
  DumpGopDriver(driver.data(), driver.size(), sink);
  return true;
}

}  // namespace

void TextBuffer::Append(const char* text) {
  if (capacity_ == 0) return;
  std::size_t end = 0;
  while (end < capacity_ - 1 && text_[end] != '\0') ++end;
  while (end < capacity_ - 1 && *text != '\0') text_[end++] = *text++;
  text_[end] = '\0';
}

void AppendText(TextSink& sink, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VAppend(sink, format, args);
  va_end(args);
}

void AppendText(char* text, std::size_t capacity, const char* format, ...) {
  TextBuffer buffer(text, capacity);
  va_list args;
  va_start(args, format);
  VAppend(buffer, format, args);
  va_end(args);
}

int ParseLegacyBiosInfo(const std::uint8_t* image, std::size_t length, LegacyBiosInfo& info) {
  info = LegacyBiosInfo{};
  const View view{image, length};
  std::uint64_t at = view.U16(0x6E);
  if (at == 0) return 0;  // the image has no information block
  char text[64];
  for (int i = 0; i <= 10; ++i) {
    switch (i) {
      case 0:
        at = view.Text(at, info.partNumber, sizeof info.partNumber);
        break;
      case 8:
        at = view.Text(at, info.fileName, sizeof info.fileName);
        break;
      case 9:
        at = view.Text(at, text, sizeof text);
        info.changeList = ParseDecimal(text);
        break;
      case 10:
        at = view.Text(at, text, sizeof text);
        info.buildNumber = ParseDecimal(text);
        break;
      default:
        at = view.Text(at, text, sizeof text);
        break;
    }
  }
  return 0;
}

int DumpLegacyBiosInfo(const std::uint8_t* image, std::size_t length, TextSink& sink) {
  const View view{image, length};
  const std::uint64_t size = std::uint64_t{view.U16(std::uint64_t{view.U16(0x18)} + 16)} * 512;
  const std::uint32_t sum = ByteSumSkipping(
      image, static_cast<std::size_t>(std::min<std::uint64_t>(size, length)), false, nullptr, 0);

  LegacyBiosInfo info;
  ParseLegacyBiosInfo(image, length, info);
  AppendText(sink, "  Legacy BIOS File Name    %s\n", info.fileName);
  AppendText(sink, "  Legacy BIOS Part Number  %s\n", info.partNumber);
  AppendText(sink, "  Legacy BIOS Build Number %d\n", info.buildNumber);
  AppendText(sink, "  Legacy BIOS Change List  %d\n", info.changeList);
  AppendText(sink, "  Binary BIOS_IDTF         0x%08X\n", LegacyBiosIdtf(view));
  AppendText(sink, "  ByteCheckSum             %x\n", (256u - sum) & 0xFFu);
  return kDumpOk;
}

int DumpGopDriver(const std::uint8_t* image, std::size_t available, TextSink& sink) {
  const View view{image, available};
  AppendText(sink, "\n  Dump Gop Driver Info:\n");
  if (view.U16(0) != 0x5A4D) {
    AppendText(sink,
               "ERROR: The Gop Driver does not appear to be a PE32 image (magic number wrong)\n");
    return kDumpOk;
  }
  const std::uint64_t pe = view.U32(0x3C);
  if (view.U32(pe) != 0x00004550) {
    AppendText(sink,
               "ERROR: The Gop Driver does not appear to be a PE32 image (signature wrong)\n");
    return kDumpOk;
  }
  AppendText(sink, "    Machine type code      %s\n", MachineName(view.U16(pe + 4)));
  if (view.U32(pe + 88) != 0) {
    AppendText(sink, "    The GOP Driver appears to be Authenticode signed.\n");
  } else {
    AppendText(sink, "    The GOP Driver is not Authenticode signed.\n");
  }
  const std::uint32_t sizeOfImage = view.U32(pe + 80);
  AppendText(sink, "    Size Of Gop Image      %d (%d KB)\n", static_cast<int>(sizeOfImage),
             static_cast<int>(sizeOfImage / 1024));
  const std::uint64_t limit = sizeOfImage;

  static constexpr char kNameUtf16[] = "V\0e\0x\0a\0 \0G\0O\0P\0";
  char name[128] = {};
  std::uint64_t at = 0;
  if (view.Find(std::string_view(kNameUtf16, 16), limit, at)) {
    for (std::size_t k = 0; k < sizeof name - 1; ++k) {
      const std::uint16_t c = view.U16(at + 2 * k);
      if (c == 0) break;
      name[k] = static_cast<char>(c & 0xFF);
    }
  }
  AppendText(sink, "    GOP Driver Name: %s\n", name);

  // Tags whose value does not fit in the bytes given count as missing.
  std::uint64_t build = 0;
  std::uint64_t changeList = 0;
  std::uint8_t revision[5] = {};
  std::uint32_t gopIdtf = 0;
  using namespace std::string_view_literals;
  if (view.Find("Vexa_Build\0"sv, limit, at)) build = view.U64(at + 11);
  if (view.Find("Vexa_CL\0"sv, limit, at)) changeList = view.U64(at + 11);
  if (view.Find("UEFI_REV\0"sv, limit, at) && view.Has(at + 11, 5)) {
    for (int i = 0; i < 5; ++i) revision[i] = view.U8(at + 11 + i);
  }
  if (view.Find("BIOS_IDTF\0"sv, limit, at)) gopIdtf = view.U32(at + 10);

  if (revision[0] != 0) {
    AppendText(sink, "    UEFI_MAJ_REV           %d \n", revision[0]);
    AppendText(sink, "    UEFI_MIN_REV           %d \n", revision[1]);
    AppendText(sink, "    UEFI_FIX_REV           %d \n", revision[2]);
    AppendText(sink, "    LEGACY_MAJ_VER         %d \n", revision[3]);
    AppendText(sink, "    LEGACY_MIN_VER         %d \n", revision[4]);
  }
  AppendText(sink, "    GOP Vexa_Build          %d \n", static_cast<int>(build & 0xFFFFFFFFu));
  AppendText(sink, "    GOP Vexa_CL             %d \n", static_cast<int>(changeList & 0xFFFFFFFFu));
  AppendText(sink, "    GOP BIOS_IDTF          0x%08X \n", gopIdtf);

  // A legacy image carried inside the driver holds the tables the driver was built with.
  std::uint32_t legacyIdtf = 0;
  const std::uint64_t last = std::min<std::uint64_t>(limit, available);
  for (std::uint64_t q = 0; q + 1 < last; ++q) {
    if (view.U16(q) != kOptionRomSignature) continue;
    const std::uint64_t pcir = q + view.U16(q + 0x18);
    if (view.Has(pcir, 4) && std::memcmp(image + pcir, "PCIR", 4) == 0) {
      legacyIdtf = LegacyBiosIdtf(View{image + q, available - q});
      break;
    }
  }
  if (legacyIdtf != 0) {
    AppendText(sink, "    GOP Driver contains tables \n");
    AppendText(sink, "    Legacy BIOS_IDTF       0x%08X \n", legacyIdtf);
    if (legacyIdtf != gopIdtf)
      AppendText(sink, "    WARNING: The GOP BIOS_IDTF differs from the Legacy BIOS_IDTF!\n");
  } else {
    AppendText(sink, "    GOP Driver does not carry tables!\n");
  }
  return kDumpOk;
}

int DumpOpRomChain(const std::uint8_t* rom, std::size_t length, TextSink& sink) {
  const View all{rom, length};
  std::uint64_t o = 0;
  for (int n = 1;; ++n) {
    const View image{rom + o, length - o};
    const std::uint16_t pcirOffset = image.U16(0x18);
    AppendText(sink, "Image %d -- Offset 0x%X\n", n, static_cast<unsigned>(o));
    AppendText(sink, "=======================\n");
    AppendText(sink, "  ROM header contents:\n");
    AppendText(sink, "    Signature              0x%04X\n", image.U16(0));
    AppendText(sink, "    PCIR offset            0x%04X\n", pcirOffset);

    const std::uint64_t p = pcirOffset;
    const std::uint8_t structureRevision = image.U8(p + 12);
    const std::uint64_t imageSize = std::uint64_t{image.U16(p + 16)} * 512;
    const std::uint8_t indicator = image.U8(p + 21);
    const std::uint8_t codeType = image.U8(p + 20);
    AppendText(sink, "  PCI Data Structure\n");
    AppendText(sink, "    Signature              %c%c%c%c\n", image.U8(p), image.U8(p + 1),
               image.U8(p + 2), image.U8(p + 3));
    AppendText(sink, "    Vendor ID              0x%04X\n", image.U16(p + 4));
    AppendText(sink, "    Device ID              0x%04X\n", image.U16(p + 6));
    AppendText(sink, "    PCI Revision           0x%02X\n", structureRevision);
    AppendText(sink, "    Image size             0x%X\n", static_cast<unsigned>(imageSize));
    AppendText(sink, "    Code revision          0x%04X\n", image.U16(p + 18));
    AppendText(sink, "    Indicator              0x%02X", indicator);
    AppendText(sink, (indicator & 0x80) ? "   (last image)\n" : "   (Not last image)\n");
    AppendText(sink, "    Code type              0x%02X   (%s)\n", codeType,
               CodeTypeName(codeType));

    const std::uint16_t compression = image.U16(12);
    const std::uint16_t efiOffset = image.U16(22);
    if (codeType == 3) {
      AppendText(sink, "    EFI Signature          0x%04X\n", image.U32(4));
      AppendText(sink, "    Compression Type       0x%04X ", compression);
      AppendText(sink, compression == 1 ? "(compressed)\n" : "(not compressed)\n");
      AppendText(sink, "    Machine type           0x%04X (%s)\n", image.U16(10),
                 MachineName(image.U16(10)));
      AppendText(sink, "    Subsystem              0x%04X (%s)\n", image.U16(8),
                 SubsystemName(image.U16(8)));
      AppendText(sink, "    EFI image offset       0x%04X (abs: 0x%X)\n", efiOffset,
                 static_cast<unsigned>(o + efiOffset));
      DumpEfiIds(image, sink);
    }

    if (structureRevision >= 3) {
      AppendText(sink, "  Extended Info for PCI 3.0:\n");
      const std::uint16_t list = image.U16(p + 8);
      if (list != 0) {
        AppendText(sink, "    Device ID List         ");
        for (std::uint64_t q = p + list; image.U16(q) != 0; q += 2)
          AppendText(sink, "0x%04X ", image.U16(q));
        AppendText(sink, "\n");
      }
      AppendText(sink, "    Max Runtime Image Length 0x%08X\n",
                 static_cast<unsigned>(std::uint64_t{image.U16(p + 22)} * 512));
      const std::uint16_t structureLength = image.U16(p + 10);
      if (structureLength == 28) {
        AppendText(sink, "    Config Utility Header  0x%04X\n", image.U16(p + 24));
        AppendText(sink, "    DMTF CLP Entry Point   0x%04X\n", image.U16(p + 26));
      } else {
        AppendText(sink, "WARNING: Oprom declars 3.0 revision with wrong structure length 0x%04X\n",
                   structureLength);
      }
    }

    // The body: the legacy image's information block, or the GOP driver of an EFI image, which
    // ends with the image.
    const std::uint64_t imageEnd = std::min<std::uint64_t>(imageSize, image.length);
    const std::uint64_t driverStart = std::min<std::uint64_t>(efiOffset, image.length);
    const View driver{image.data + driverStart,
                      imageEnd > driverStart ? imageEnd - driverStart : 0};
    if (codeType != 3) {
      DumpLegacyBiosInfo(image.data, image.length, sink);
    } else if (compression != 1) {
      DumpGopDriver(driver.data, driver.length, sink);
    } else if (!DumpCompressedGop(driver, sink)) {
      return kDumpStop;
    }

    if (indicator & 0x80) return kDumpOk;
    const std::uint64_t next = o + imageSize;
    if (imageSize == 0 || all.U16(next) != kOptionRomSignature) {
      AppendText(sink,
                 "ERROR: The OpRom Image %d does not start with 0x55AA.\n Check if Image %d start "
                 "at the end of Image %d!\n",
                 n + 1, n + 1, n);
      return kDumpStop;
    }
    o = next;
  }
}

void DumpImageInfo(const std::uint8_t* image, std::size_t length, TextSink& sink) {
  const View view{image, length};
  if (view.U16(0) == kOptionRomSignature) {
    if (DumpOpRomChain(image, length, sink) != kDumpOk) return;
    if (view.U32(kMicrocodeOffset) == kMicrocodeMarker)
      AppendText(sink, "At the end of the RomImage (offset %x) there is uCode.\n",
                 kMicrocodeOffset);
    return;
  }
  DumpGopDriver(image, length, sink);
}

void DumpImageInfo(const std::uint8_t* image, std::size_t length, char* text,
                   std::size_t capacity) {
  TextBuffer buffer(text, capacity);
  DumpImageInfo(image, length, buffer);
}
