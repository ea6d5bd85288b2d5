// Reading "ZuqBurnwell.cfg": keys in a fixed order, one word or number per key, reading ends
// at the first line it does not know.
#include "gui/flasher_config.h"

#include <limits>

#include "gui/image_texts.h"
#include "platform/files.h"

namespace gui {
namespace {

// A 256-byte line buffer holds 255 characters; a longer line goes on as the next "line".
constexpr std::size_t kLineChars = 255;
// Far more than a file of 11 keys and comments ever holds; a longer one is not read.
constexpr std::size_t kConfigFileBytes = 0x100000;

enum class Value { kIgnored, kWord, kNumber };

struct Key {
  std::string_view prefix;  // compared at the line's start
  Value value;
  std::string FlasherConfig::*word = nullptr;
  std::int32_t FlasherConfig::*number = nullptr;
};

// In this order: the first prefix that matches decides.
const Key kKeys[] = {
    {"BIOS_NAME=", Value::kWord, &FlasherConfig::biosName},
    {"AUTOPGM=", Value::kNumber, nullptr, &FlasherConfig::autoProgram},
    {"DRIVER_NOT_INSTALLED", Value::kIgnored},
    {"OEM_VBIOS_VERSION=", Value::kWord, &FlasherConfig::oemVbiosVersion},
    {"OEM_SYSTEM_NAME=", Value::kIgnored},
    {"GRAPHICS_MARKETING_NAME=", Value::kWord, &FlasherConfig::graphicsMarketingName},
    {"PATH_TYPE=", Value::kIgnored},
    {"BURNWELL_NO_REBOOT=", Value::kNumber},
    {"BURNWELL_NO_CMD_LINE=", Value::kNumber},
    {"OEM=", Value::kNumber, nullptr, &FlasherConfig::oemMode},
    {"VMSIZE=", Value::kNumber, nullptr, &FlasherConfig::showVideoMemorySize},
};

bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view SkipSpace(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsScanSpace(s[i])) ++i;
  return s.substr(i);
}

// "%259s": the word after optional white space, at most 259 characters. -1 when the text ends
// before a word starts (the scan's end-of-input result).
int ScanWord(std::string_view s, std::string& out) {
  s = SkipSpace(s);
  if (s.empty()) return -1;
  std::size_t n = 0;
  while (n < s.size() && n < kConfigTextField - 1 && !IsScanSpace(s[n])) ++n;
  out.assign(s.substr(0, n));
  return 1;
}

// "%d" within the 32-bit range: optional white space and sign, then decimal digits.
bool ScanNumber(std::string_view s, std::int32_t& out) {
  s = SkipSpace(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::int64_t value = 0;
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') {
    value = value * 10 + (s[digits] - '0');
    if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return false;
    ++digits;
  }
  if (digits == 0) return false;
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return false;
  out = std::int32_t(value);
  return true;
}

// Applies one line; false when no key matches it.
bool ApplyLine(FlasherConfig& config, std::string_view line) {
  if (!line.empty() && line[0] == ';') return true;
  for (const Key& key : kKeys) {
    if (line.substr(0, key.prefix.size()) != key.prefix) continue;
    const std::string_view rest = line.substr(key.prefix.size());
    if (key.value == Value::kWord) {
      std::string word;
      const int count = ScanWord(rest, word);
      if (count == 1) config.*key.word = word;
      if (key.word == &FlasherConfig::biosName) config.biosNameGiven = count;
    } else if (key.value == Value::kNumber && key.number) {
      std::int32_t number = 0;
      if (ScanNumber(rest, number)) config.*key.number = number;
    }
    return true;
  }
  return false;
}

}  // namespace

int ReadConfigText(FlasherConfig& config, std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Text mode: CR LF reads as LF before the line reader counts characters.
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];

  std::string_view rest = text;
  int result = 0;
  while (!rest.empty()) {
    // One read of the line reader: up to and including the line end, at most 255 characters.
    std::size_t n = 0;
    while (n < rest.size() && n < kLineChars && rest[n] != '\n') ++n;
    if (n < rest.size() && n < kLineChars) ++n;  // the line end belongs to this read
    const std::string_view line = rest.substr(0, n);
    rest.remove_prefix(n);
    if (!ApplyLine(config, line)) {
      result = 1;
      break;
    }
  }
  if (config.oemMode != 0 && config.oemMode != 1 && config.oemMode != 2) config.oemMode = 0;
  return result;
}

int ReadConfigFile(FlasherConfig& config, const std::string& path) {
  // A device or a pipe of that name could go on for ever or never give a byte: it counts as a
  // file that cannot be opened, as does one far longer than any configuration.
  std::string bytes;
  if (platform::ReadRegularFile(path, kConfigFileBytes, bytes) != platform::FileRead::kRead)
    return 0;
  return ReadConfigText(config, bytes);
}

std::string ConfigFilePath(std::string_view modulePath) {
  return GetProgramDirectory(modulePath) + kConfigFileName;
}

int ReadConfigFileBeside(FlasherConfig& config, std::string_view modulePath) {
  return ReadConfigFile(config, ConfigFilePath(modulePath));
}

}  // namespace gui
