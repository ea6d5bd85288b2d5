#pragma once
// The process command line turned into the command layer's argument vector.
#include <array>
#include <string>
#include <vector>

namespace gui {

constexpr int kArgumentSlots = 16;
constexpr size_t kArgumentBytes = 260;     // an argument holds at most 259 characters
constexpr size_t kCommandLineBytes = 256;  // the command line holds at most 255 characters

struct ParsedCommandLine {
  // Slot 0 and slot 1 both hold the first switch; slot 0 stands where a program name would.
  std::vector<std::string> slots;
  // A switch was seen but the line does not fit the buffers: more than 16 slots, an argument
  // of more than 259 characters or a line of more than 255. Such a line is refused as a whole:
  // a shortened file name would program a different file.
  bool tooMany = false;
  // Used slots counting slot 0, or 0 when no switch was found.
  int count() const { return int(slots.size()); }
};

// The program-name word (quoted or not) is skipped: the program's path comes from its module.
// The rest is split into tokens separated by blank, comma, line feed, tab and double quote
// (quotes do not group); from the first token beginning with '-' or '/' on, every token is an
// argument.
ParsedCommandLine ParseCommandLine(const std::string& text);

// The vector RunCommandLine takes: count pointers into one block of the texts, then a null.
class ArgumentVector {
 public:
  explicit ArgumentVector(const ParsedCommandLine& parsed);
  int argc() const { return int(pointers_.size()) - 1; }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<char> texts_;
  std::vector<char*> pointers_;
};

}  // namespace gui
