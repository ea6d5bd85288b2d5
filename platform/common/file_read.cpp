// Reading a whole file with a bound, on either system (the opening is the system's own).
#include <algorithm>

#include "platform/files.h"

namespace platform {

FileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes,
                         const char* mode) {
  bytes.clear();
  std::FILE* f = OpenRegularFile(path, mode);
  if (!f) return FileRead::kCannotRead;
  // Piece by piece, so that a small file never costs a buffer of the limit's size; one byte
  // past the limit tells a file of exactly `limit` bytes from a longer one.
  constexpr std::size_t kPiece = 1 << 16;
  bool failed = false;
  while (bytes.size() <= limit) {
    const std::size_t at = bytes.size();
    const std::size_t want = std::min(kPiece, limit + 1 - at);
    bytes.resize(at + want);
    const std::size_t got = std::fread(bytes.data() + at, 1, want, f);
    bytes.resize(at + got);
    if (got < want) {
      failed = std::ferror(f) != 0;
      break;
    }
  }
  std::fclose(f);
  const FileRead outcome = failed                 ? FileRead::kCannotRead
                           : bytes.size() > limit ? FileRead::kTooLong
                                                  : FileRead::kRead;
  if (outcome != FileRead::kRead) bytes.clear();
  return outcome;
}

}  // namespace platform
