#pragma once
// A reader of words from text files: blanks and line ends separate words, a caller-chosen set
// of extra separator characters counts as blanks, and a double-quoted word may hold blanks.
// "\r\n" reads as one line end, so files with either line-end convention give the same words.
#include <cstdint>
#include <cstdio>
#include <string>

namespace flash {

// A character source that can look one character ahead.
class TextStream {
 public:
  virtual ~TextStream() = default;
  virtual int Get() = 0;   // EOF at the end
  virtual int Peek() = 0;  // the character Get would return, left unread
};

// Over an open file; the file stays the caller's.
class FileTextStream final : public TextStream {
 public:
  explicit FileTextStream(std::FILE* file) : file_(file) {}
  int Get() override;
  int Peek() override;

 private:
  std::FILE* file_;
};

class StringTextStream final : public TextStream {
 public:
  explicit StringTextStream(std::string text) : text_(std::move(text)) {}
  int Get() override;
  int Peek() override;

 private:
  std::string text_;
  size_t at_ = 0;
};

class TokenReader {
 public:
  static constexpr size_t kSeparatorCapacity = 32;
  static constexpr size_t kTokenCapacity = 128;

  // Extra separators (at most 31 characters are kept).
  void SetSeparators(const char* separators);

  // Reads the next word of the current line into dest (capacity includes the NUL); returns
  // its length, 0 when the line (or the file) ended before a word. Longer words are read to
  // their end and cut.
  size_t ReadToken(TextStream& stream, char* dest, size_t capacity);
  // The next word in the reader's own buffer, or nullptr (no word, or an empty quoted word).
  const char* ReadTokenString(TextStream& stream);
  // Up to `count` hexadecimal words into *cursor (advanced); stops at a word that does not
  // read as a number. Returns the values stored.
  int ReadHexNumbers(uint64_t** cursor, TextStream& stream, int count);

  // True when the last ReadToken consumed a line end (the word it read, if any, was the last
  // of its line, or the line held no further word). Also true after the end of the file.
  bool LineEnded() const { return lineEnded_; }
  bool AtEnd() const { return atEnd_; }

 private:
  int Next(TextStream& stream);
  bool IsSeparator(int c) const;

  char separators_[kSeparatorCapacity] = {};
  char token_[kTokenCapacity] = {};
  bool lineEnded_ = false;
  bool atEnd_ = false;
};

// Skips line ends; false at the end of the file, else the next character is left unread.
bool SkipBlankLines(TextStream& stream);

// True when the word is one of the accepted spellings of zero: "0", or "0x" and one to eight 0s.
bool IsZeroWord(const char* word);
// A hexadecimal word as a 32-bit number (a longer one saturates, as where long is 32 bits);
// false for a word that does not read as a number.
bool ReadHexWord(const char* word, uint64_t* value);

}  // namespace flash
