#include "image/info.h"

#include <cstring>
#include <optional>

#include "image/chain.h"

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::size_t kTextPointer = 0x6E;
constexpr std::size_t kOldTexts = 0x80;
constexpr std::size_t kKelpTexts = 0x94;

bool IsPrintable(std::uint8_t c) {
  return c >= 0x20 && c <= 0x7E;
}

// The image as a run of bytes in which everything beyond the buffer reads as 0, so a text that
// runs into the end of the buffer simply ends there.
struct Bytes {
  const std::uint8_t* data;
  std::size_t length;

  std::uint8_t At(std::size_t i) const { return ImageU8(data, length, i); }
  std::uint16_t Word(std::size_t i) const { return ImageU16(data, length, i); }
  std::size_t SkipText(std::size_t pos) const {
    while (pos < length && data[pos] != 0) ++pos;
    return pos + 1;
  }
  std::size_t SkipTexts(std::size_t pos, int count) const {
    for (int i = 0; i < count; ++i) pos = SkipText(pos);
    return pos;
  }
};

// A bounded text output: characters beyond capacity - 1 are dropped.
class Output {
 public:
  Output(char* text, std::size_t capacity) : text_(text), capacity_(capacity) {}
  bool Full() const { return capacity_ == 0 || length_ + 1 >= capacity_; }
  bool Push(char c) {
    if (Full()) return false;
    text_[length_++] = c;
    return true;
  }
  std::size_t Finish() {
    if (capacity_ != 0) text_[length_] = '\0';
    return length_;
  }

 private:
  char* text_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

// Start of the KELP text block after the part-number line.
std::size_t KelpBlockStart(const Bytes& b) {
  const std::size_t pointer = b.Word(kTextPointer);
  return pointer != 0 ? b.SkipText(pointer) : kKelpTexts;
}

void Remember(ImageParseState& state, const std::uint8_t* image, std::size_t length) {
  state.imageRomHeader = ImageRomHeaderOffset(image, length);
  state.imageIsKelp = ImageHasKelpMarker(image, length);
}

// A word of the ROM header that only KELP images carry; 0 for older images.
std::uint32_t KelpHeaderWord(ImageParseState& state, const std::uint8_t* image, std::size_t length,
                             std::size_t offset) {
  if (!IsOptionRom(image, length)) return 0;
  Remember(state, image, length);
  return state.imageIsKelp ? ImageU16(image, length, state.imageRomHeader + offset) : 0;
}

// Only names with a 2- or 3-character extension count.
std::size_t AcceptFileName(char* name, std::size_t length) {
  if (length < 5 || (name[length - 3] != '.' && name[length - 4] != '.')) {
    name[0] = '\0';
    return 0;
  }
  return length;
}

}  // namespace

std::size_t ImageRomHeaderOffset(const std::uint8_t* image, std::size_t length) {
  return ImageU16(image, length, 0x48);
}

bool ImageHasKelpMarker(const std::uint8_t* image, std::size_t length) {
  const std::size_t header = ImageRomHeaderOffset(image, length);
  return ImageHas(length, header + 4, 4) && std::memcmp(image + header + 4, "KELP", 4) == 0;
}

std::uint32_t ImageDeviceId(const std::uint8_t* image, std::size_t length) {
  if (!IsOptionRom(image, length)) return 0;
  return ImageU16(image, length, std::uint64_t{ImageU16(image, length, 0x18)} + 6);
}

std::uint32_t ImageSubsystemId(ImageParseState& state, const std::uint8_t* image,
                               std::size_t length) {
  return KelpHeaderWord(state, image, length, 0x1A);
}

std::uint32_t ImageSubsystemVendorId(ImageParseState& state, const std::uint8_t* image,
                                     std::size_t length) {
  return KelpHeaderWord(state, image, length, 0x18);
}

std::size_t ExtractBiosPartNumber(const std::uint8_t* image, std::size_t length, char* output,
                                  std::size_t maxLength, bool raw) {
  if (!IsOptionRom(image, length)) return 0;
  const Bytes b{image, length};
  std::size_t pos = b.Word(kTextPointer);
  if (pos == 0) pos = kOldTexts;

  std::size_t len = 0;
  bool ended = false;
  for (int k = 0; k < 2; ++k) {
    const std::uint8_t c = b.At(pos++);
    if (c == kCr || c == kLf) continue;
    // An empty line ends at its own zero; reading on would take the next text's part number.
    ended = c == 0;
    if (!ended && maxLength > 0) output[len++] = static_cast<char>(c);
    break;
  }
  while (!ended && len < maxLength) {
    const std::uint8_t c = b.At(pos++);
    if (c == kCr || c == kLf || !IsPrintable(c)) break;
    output[len++] = static_cast<char>(c);
  }
  output[len] = '\0';
  if (raw) return len;

  for (std::size_t i = 3; i < len; ++i) {
    if (output[i - 3] == '1' && output[i] == '-') {
      std::size_t n = 0;
      for (std::size_t k = i - 3; k < len && output[k] != ' ' && output[k] != '\t'; ++k)
        output[n++] = output[k];
      len = n;
      output[len] = '\0';
      break;
    }
  }
  if (len < 4 || output[0] != '1' || output[3] != '-') {
    output[0] = '\0';
    return 0;
  }
  return len;
}

std::size_t ExtractBiosDate(const std::uint8_t* image, std::size_t length, char* output,
                            std::size_t capacity) {
  if (!IsOptionRom(image, length)) return 0;
  const Bytes b{image, length};
  Output out(output, capacity);
  for (std::size_t pos = 0x50;; ++pos) {
    const std::uint8_t c = b.At(pos);
    if (c == 0 || !IsPrintable(c) || !out.Push(static_cast<char>(c))) break;
  }
  return out.Finish();
}

std::size_t ExtractConfigFileName(ImageParseState& state, const std::uint8_t* image,
                                  std::size_t length, char* output, std::size_t capacity) {
  if (!IsOptionRom(image, length)) return 0;
  Remember(state, image, length);
  if (capacity == 0) return 0;
  const Bytes b{image, length};
  Output out(output, capacity);

  if (state.imageIsKelp) {
    for (std::size_t pos = b.SkipTexts(KelpBlockStart(b), 7);; ++pos) {
      const std::uint8_t c = b.At(pos);
      if (c == 0 || c == ' ' || !out.Push(static_cast<char>(c))) break;
    }
    return AcceptFileName(output, out.Finish());
  }

  // Older images: the name sits somewhere inside a free-form text; the dot of its extension is
  // the last one set between two printable characters.
  char work[64];
  std::size_t count = 0;
  std::size_t dot = 0;
  for (std::size_t pos = b.SkipTexts(kOldTexts, 2); count < sizeof work - 1; ++pos) {
    const std::uint8_t c = b.At(pos);
    if (c == 0) break;
    if (c == ' ' && b.At(pos + 1) == ' ') continue;
    if (c == '.' && IsPrintable(b.At(pos - 1)) && IsPrintable(b.At(pos + 1))) dot = count;
    work[count++] = static_cast<char>(c);
  }
  // The name is the word that holds the dot: "built from BOARD.CFG" names BOARD.CFG.
  std::size_t first = 0;
  std::size_t end = count;
  if (dot != 0) {
    for (std::size_t i = 0; i < dot; ++i) {
      if (work[i] == ' ') first = i + 1;
    }
    if (dot + 4 < end) end = dot + 4;
    for (std::size_t i = dot + 1; i < end; ++i) {
      if (work[i] == ' ') {
        end = i;
        break;
      }
    }
  }
  for (std::size_t i = first; i < end; ++i) out.Push(work[i]);
  return AcceptFileName(output, out.Finish());
}

std::size_t ParseBiosVersion(ImageParseState& state, const std::uint8_t* image, std::size_t length,
                             char* output, std::size_t capacity, char* second,
                             std::size_t secondCapacity) {
  if (!IsOptionRom(image, length)) return 0;
  Remember(state, image, length);
  const Bytes b{image, length};
  Output out(output, capacity);

  if (state.imageIsKelp) {
    const std::size_t base = b.SkipTexts(KelpBlockStart(b), 6);
    std::size_t start = base;
    for (std::size_t q = base; q <= base + 20; ++q) {
      if (b.At(q) == 'V' && b.At(q + 1) == 'E' && b.At(q + 2) == 'R') {
        start = q + 3;
        break;
      }
    }
    for (std::size_t pos = start;; ++pos) {
      const std::uint8_t c = b.At(pos);
      if (c == 0 || !out.Push(static_cast<char>(c))) break;
    }
    return out.Finish();
  }

  const std::size_t base = b.SkipText(kOldTexts);
  std::size_t start = base;
  for (std::size_t q = base; b.At(q) != 0; ++q) {
    if (b.At(q) == 'V' && b.At(q + 1) == 'E' && b.At(q + 2) == 'R') {
      start = q + 3;
      break;
    }
    if (b.At(q) == 'V' && b.At(q + 1) == 'R') {
      start = q + 2;
      break;
    }
  }
  std::size_t pos = start;
  for (;; ++pos) {
    const std::uint8_t c = b.At(pos);
    if (c == 0 || c == ' ' || !out.Push(static_cast<char>(c))) break;
  }
  const std::size_t versionLength = out.Finish();

  if (second != nullptr && secondCapacity != 0 && b.At(pos) == ' ') {
    while (b.At(pos) == ' ') ++pos;
    Output word(second, secondCapacity);
    std::optional<std::size_t> dot;
    for (std::size_t i = 0;; ++pos, ++i) {
      const std::uint8_t c = b.At(pos);
      if (c == 0 || c == ' ') break;
      if (c == '.' && IsPrintable(b.At(pos - 1)) && IsPrintable(b.At(pos + 1))) dot = i;
      if (!word.Push(static_cast<char>(c))) break;
    }
    const std::size_t wordLength = word.Finish();
    // A word without a dot names no file.
    if (!dot) {
      second[0] = '\0';
    } else if (*dot + 4 < wordLength) {
      second[*dot + 4] = '\0';
    }
  }
  return versionLength;
}

std::size_t ExtractProductName(ImageParseState& state, const std::uint8_t* image,
                               std::size_t length, char* output, std::size_t capacity) {
  if (!IsOptionRom(image, length)) return 0;
  Remember(state, image, length);
  const Bytes b{image, length};
  Output out(output, capacity);
  const bool kelp = state.imageIsKelp;
  std::size_t pos = kelp ? b.SkipTexts(KelpBlockStart(b), 3) + 2 : 0x82;
  for (;; ++pos) {
    const std::uint8_t c = b.At(pos);
    if (c == 0) break;
    if (c == kCr && b.At(pos + 1) == kLf && b.At(pos + 2) == 0) break;
    if (c == ' ' && b.At(pos + 1) == ' ') continue;
    if (!kelp && c == kLf) continue;
    if (!out.Push(static_cast<char>(c))) break;
  }
  return out.Finish();
}

bool ReadImageInfo(ImageParseState& state, const std::uint8_t* image, std::size_t length) {
  ImageInfo& info = state.imageInfo;
  info.Clear();
  info.deviceId = ImageDeviceId(image, length);
  info.subsystemId = ImageSubsystemId(state, image, length);
  info.subsystemVendorId = ImageSubsystemVendorId(state, image, length);
  if (ExtractBiosPartNumber(image, length, info.partNumber, sizeof info.partNumber - 1, false) >
      kImagePartNumberCut)
    info.partNumber[kImagePartNumberCut] = '\0';
  if (ExtractBiosDate(image, length, info.date, sizeof info.date) > kImageDateCut)
    info.date[kImageDateCut] = '\0';
  if (ExtractConfigFileName(state, image, length, info.configFile, sizeof info.configFile) == 0) {
    ParseBiosVersion(state, image, length, info.version, sizeof info.version, info.configFile,
                     sizeof info.configFile);
  } else {
    ParseBiosVersion(state, image, length, info.version, sizeof info.version, nullptr, 0);
  }
  ExtractProductName(state, image, length, info.productName, sizeof info.productName);
  return true;
}
