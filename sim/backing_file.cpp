#include "sim/backing_file.h"

#include <string>
#include <system_error>

#include "sim/file_bytes.h"
#include "sim/json_util.h"

namespace sim {

BackingFile::BackingFile(std::filesystem::path path, size_t size, uint8_t fill)
    : path_(std::move(path)) {
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) {
    data_.assign(size, fill);
    dirty_ = true;  // so the file exists after the first flush
    return;
  }
  // The file is the chip: one of another size is no image of it, and is never cut, padded
  // or rewritten behind the user's back. Only a regular file can be written back.
  if (!std::filesystem::is_regular_file(path_, ec))
    throw MachineError("contents file " + path_.string() + ": not a regular file");
  const size_t limit = size ? size : kMaxOwnSize;
  FileBytes file = ReadFileBytes(path_, limit);
  if (file.more || (size && file.bytes.size() != size))
    throw MachineError(
        "contents file " + path_.string() + ": " +
        (file.more ? "more than " + std::to_string(limit) : std::to_string(file.bytes.size())) +
        " bytes, but the chip holds " +
        (size ? std::to_string(size) : "at most " + std::to_string(limit)) +
        "; give a file of exactly the chip's size, or none (the chip starts "
        "erased)");
  data_ = std::move(file.bytes);
}

BackingFile::~BackingFile() {
  Flush();
}

bool BackingFile::Flush() {
  if (!dirty_) return true;
  // Replaced whole, so that a crash or a full disk never leaves half a chip.
  if (!ReplaceFileWhole(path_, data_.data(), data_.size())) return false;
  dirty_ = false;
  return true;
}

}  // namespace sim
