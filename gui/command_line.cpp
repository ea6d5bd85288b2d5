#include "gui/command_line.h"

#include <cstring>

namespace gui {

namespace {

// Where the words after the program name begin. The name is the first word, as the C runtime's
// start-up splits it off: it ends at the first blank or tab outside double quotes, so a quoted
// path such as "C:\VBIOS -new\romforgeWin.exe" or "C:\x\romforgeWin - Copy.exe" never yields
// switches.
size_t AfterProgramName(const std::string& text) {
  bool quoted = false;
  size_t pos = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] == '"')
      quoted = !quoted;
    else if (!quoted && (text[pos] == ' ' || text[pos] == '\t'))
      break;
  }
  return pos;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::string& text) {
  ParsedCommandLine out;
  const char* kSeparators = " ,\n\t\"";
  size_t pos = AfterProgramName(text);
  bool switched = false;
  while (true) {
    pos = text.find_first_not_of(kSeparators, pos);
    if (pos == std::string::npos) break;
    size_t end = text.find_first_of(kSeparators, pos);
    if (end == std::string::npos) end = text.size();
    std::string token = text.substr(pos, end - pos);
    pos = end;
    if (!switched && token[0] != '-' && token[0] != '/') continue;
    if (!switched) {
      switched = true;
      out.slots.push_back(token);
    }
    if (int(out.slots.size()) == kArgumentSlots || token.size() >= kArgumentBytes) {
      out.tooMany = true;
      out.slots.clear();
      return out;
    }
    out.slots.push_back(std::move(token));
  }
  if (switched && text.size() >= kCommandLineBytes) {
    out.tooMany = true;
    out.slots.clear();
  }
  return out;
}

ArgumentVector::ArgumentVector(const ParsedCommandLine& parsed) {
  size_t bytes = 0;
  for (const std::string& s : parsed.slots) bytes += s.size() + 1;
  texts_.resize(bytes);
  size_t at = 0;
  for (const std::string& s : parsed.slots) {
    std::memcpy(texts_.data() + at, s.c_str(), s.size() + 1);
    pointers_.push_back(texts_.data() + at);
    at += s.size() + 1;
  }
  pointers_.push_back(nullptr);
}

}  // namespace gui
