#include <cctype>
#include <string>

#include "updater/batch_texts.h"
#include "updater/quillon.h"

namespace updater {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hexadecimal number that ends just before `end` in `line`; its start goes to `begin`.
bool NumberBefore(const std::string& line, size_t end, size_t& begin, unsigned long long& value) {
  begin = end;
  while (begin > 0 && HexValue(line[begin - 1]) >= 0 && end - begin < 16) --begin;
  if (begin == end) return false;
  value = 0;
  for (size_t i = begin; i < end; ++i) value = value * 16 + unsigned(HexValue(line[i]));
  return true;
}

// A "%X/%Xh bytes verified" line whose two counts differ: the flasher's own verify found a
// difference, whatever it printed after it.
bool HasShortVerify(const std::string& output) {
  static const std::string kMark = "h bytes verified";
  for (size_t at = output.find(kMark); at != std::string::npos; at = output.find(kMark, at + 1)) {
    size_t begin = 0;
    unsigned long long total = 0, verified = 0;
    if (!NumberBefore(output, at, begin, total)) continue;
    if (begin == 0 || output[begin - 1] != '/') continue;
    size_t first = 0;
    if (!NumberBefore(output, begin - 1, first, verified)) continue;
    if (verified != total) return true;
  }
  return false;
}

}  // namespace

bool FlashOutputReportsSuccess(const std::string& output) {
  if (output.find(kFlashSuccess) == std::string::npos) return false;
  if (output.find("ERROR: 0FL01") != std::string::npos) return false;
  return !HasShortVerify(output);
}

}  // namespace updater
