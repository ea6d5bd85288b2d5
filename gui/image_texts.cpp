// Texts and sums of loaded images, read strictly within the bytes that were loaded.
#include "gui/image_texts.h"

#include <cstdio>
#include <cstring>

#include "image/chain.h"

namespace gui {
namespace {

constexpr std::size_t kPartNumberPointer = 0x6E;
constexpr std::size_t kOldTexts = 128;
constexpr std::size_t kPartNumberLine = 40;
constexpr char kVersionMarker[] = "BK-ZUQ";
constexpr std::size_t kVersionText = 32;

bool IsLineEnd(std::uint8_t c) {
  return c == '\r' || c == '\n';
}

}  // namespace

std::string GetProgramDirectory(std::string_view modulePath) {
  const std::size_t slash = modulePath.rfind('\\');
  if (slash == std::string_view::npos) return {};
  return std::string(modulePath.substr(0, slash + 1));
}

int ExtractPartNumber(const std::uint8_t* image, std::size_t length, char* field) {
  std::memset(field, 0, 32);
  std::size_t pos = ImageU16(image, length, kPartNumberPointer);
  if (pos == 0) pos = kOldTexts;

  char line[kPartNumberLine + 1] = {};
  std::size_t n = 0;
  for (int skipped = 0; skipped < 2 && pos < length && IsLineEnd(image[pos]); ++skipped) ++pos;
  while (n < kPartNumberLine && pos < length) {
    const std::uint8_t c = image[pos++];
    if (c == 0 || IsLineEnd(c)) break;
    line[n++] = char(c);
  }
  line[n] = '\0';

  for (std::size_t i = 3; i < n; ++i) {
    if (line[i - 3] == '1' && line[i] == '-') {
      std::size_t end = i - 3;
      while (end < n && line[end] != ' ') ++end;
      std::memmove(line, line + i - 3, end - (i - 3));
      n = end - (i - 3);
      line[n] = '\0';
      break;
    }
  }
  if (n < 4 || line[3] != '-') std::strcpy(line, "N/A");
  std::strcpy(field, line);
  return 1;
}

std::string ImagePartNumberText(const std::uint8_t* image, std::size_t length) {
  char field[kPartNumberField];
  ExtractPartNumber(image, length, field);
  return field;
}

int ExtractBiosVersion(const std::uint8_t* image, std::size_t length, char* field) {
  std::memset(field, 0, kImageTextField);
  const std::size_t markerLength = sizeof kVersionMarker - 1;
  for (std::size_t p = 128; p <= 512; ++p) {
    if (p + markerLength > length) break;
    if (std::memcmp(image + p, kVersionMarker, markerLength) != 0) continue;
    const std::size_t from = p + markerLength;
    const std::size_t count = length - from < kVersionText ? length - from : kVersionText;
    for (std::size_t i = 0; i < count; ++i)
      field[i] = image[from + i] ? char(image[from + i]) : ' ';
    return 1;
  }
  std::strcpy(field, "N/A");
  return 1;
}

std::string ImageVersionText(const std::uint8_t* image, std::size_t length) {
  char field[kImageTextField];
  ExtractBiosVersion(image, length, field);
  return field;
}

std::uint16_t ByteSum16(const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += bytes[i];
  return std::uint16_t(sum & 0xFFFF);
}

LoadedImageFacts ImageFacts(const std::uint8_t* image, std::size_t loaded) {
  LoadedImageFacts facts;
  facts.imageLength = RomImageLength(image, loaded);
  facts.summedBytes = facts.imageLength < loaded ? std::size_t(facts.imageLength) : loaded;
  facts.sum = ByteSum16(image, facts.summedBytes);
  return facts;
}

std::string HexUpper(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string HexLower(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace gui
