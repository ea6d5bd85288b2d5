// The info page's edit fields as values, with the field rules the page relies on.
#include "gui/info_fields.h"

namespace gui {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsScanSpace(char c) {
  return IsBlank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool HasHexPrefix(std::string_view s) {
  return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

}  // namespace

std::optional<std::uint16_t> ParseIdField(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (HasHexPrefix(text)) text.remove_prefix(2);
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::uint16_t value = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = std::uint16_t(value << 4 | d);
  }
  return value;
}

std::optional<std::uint32_t> ParseHexPrefixed(std::string_view text, std::size_t maxChars) {
  text = text.substr(0, maxChars);
  if (text.size() < 2 || text[0] != '0' || text[1] != 'x') return std::nullopt;
  text.remove_prefix(2);
  while (!text.empty() && IsScanSpace(text.front())) text.remove_prefix(1);
  // The conversion itself takes an optional prefix of its own, but only before a digit.
  if (HasHexPrefix(text) && text.size() > 2 && HexDigit(text[2]) >= 0) text.remove_prefix(2);
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; digits < text.size(); ++digits) {
    const int d = HexDigit(text[digits]);
    if (d < 0) break;
    value = value << 4 | unsigned(d);
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return std::uint32_t(value);
}

}  // namespace gui
