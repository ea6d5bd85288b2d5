#include "flash/token_reader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace flash {

int FileTextStream::Get() {
  return std::fgetc(file_);
}

int FileTextStream::Peek() {
  int c = std::fgetc(file_);
  if (c != EOF) std::ungetc(c, file_);
  return c;
}

int StringTextStream::Get() {
  return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : EOF;
}

int StringTextStream::Peek() {
  return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : EOF;
}

namespace {

// One character, with "\r\n" folded into '\n'.
int GetFolded(TextStream& stream) {
  int c = stream.Get();
  if (c == '\r' && stream.Peek() == '\n') c = stream.Get();
  return c;
}

}  // namespace

void TokenReader::SetSeparators(const char* separators) {
  std::strncpy(separators_, separators ? separators : "", kSeparatorCapacity - 1);
  separators_[kSeparatorCapacity - 1] = '\0';
}

bool TokenReader::IsSeparator(int c) const {
  return c != EOF && c != '\0' && std::strchr(separators_, c) != nullptr;
}

int TokenReader::Next(TextStream& stream) {
  int c = GetFolded(stream);
  if (c == EOF) {
    atEnd_ = true;
    lineEnded_ = true;
  } else if (c == '\n') {
    lineEnded_ = true;
  }
  return c;
}

size_t TokenReader::ReadToken(TextStream& stream, char* dest, size_t capacity) {
  if (capacity == 0) return 0;
  lineEnded_ = false;
  int c;
  for (;;) {
    c = Next(stream);
    if (c == EOF || c == '\n') {
      dest[0] = '\0';
      return 0;
    }
    if (!IsSeparator(c) && !std::isspace(c)) break;
  }
  size_t stored = 0;
  if (c != '"') {
    if (capacity > 1) dest[stored++] = char(c);
    for (;;) {
      c = Next(stream);
      if (c == EOF || std::isspace(c) || IsSeparator(c)) break;
      if (stored < capacity - 1) dest[stored++] = char(c);
    }
  } else {
    for (;;) {
      c = Next(stream);
      if (c == EOF || c == '\n' || c == '"') break;
      if (stored < capacity - 1) dest[stored++] = char(c);
    }
  }
  dest[stored] = '\0';
  return stored;
}

const char* TokenReader::ReadTokenString(TextStream& stream) {
  return ReadToken(stream, token_, kTokenCapacity) == 0 ? nullptr : token_;
}

bool IsZeroWord(const char* word) {
  if (std::strcmp(word, "0") == 0) return true;
  if (word[0] != '0' || word[1] != 'x') return false;
  size_t zeros = std::strlen(word + 2);
  return zeros >= 1 && zeros <= 8 && std::strspn(word + 2, "0") == zeros;
}

bool ReadHexWord(const char* word, uint64_t* value) {
  unsigned long long v = std::strtoull(word, nullptr, 16);
  if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  if (v == 0 && !IsZeroWord(word)) return false;
  *value = v;
  return true;
}

int TokenReader::ReadHexNumbers(uint64_t** cursor, TextStream& stream, int count) {
  int stored = 0;
  for (int i = 0; i < count; ++i) {
    const char* word = ReadTokenString(stream);
    if (!word) break;
    uint64_t v;
    if (!ReadHexWord(word, &v)) break;
    **cursor = v;
    ++*cursor;
    ++stored;
  }
  return stored;
}

bool SkipBlankLines(TextStream& stream) {
  for (;;) {
    int c = stream.Peek();
    if (c == EOF) return false;
    if (c == '\r') {
      stream.Get();
      if (stream.Peek() == '\n') stream.Get();
      continue;
    }
    if (c != '\n') return true;
    stream.Get();
  }
}

}  // namespace flash
