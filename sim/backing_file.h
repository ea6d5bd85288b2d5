#pragma once
// Contents of a simulated chip kept in a file beside the machine description, so that what one
// process programs the next one reads back. Loaded at construction; written back on Flush() and
// at destruction when something changed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sim {

class BackingFile {
 public:
  // A missing file starts as `size` bytes of `fill` and is created at the first flush. An
  // existing file must be a regular file of exactly `size` bytes (size 0: its own size, at
  // most kMaxOwnSize); anything else throws MachineError naming the file, and at most one
  // byte more than the size is read.
  BackingFile(std::filesystem::path path, size_t size, uint8_t fill = 0xFF);
  static constexpr size_t kMaxOwnSize = size_t(64) << 20;
  ~BackingFile();
  BackingFile(const BackingFile&) = delete;
  BackingFile& operator=(const BackingFile&) = delete;

  std::vector<uint8_t>& Data() { return data_; }
  const std::vector<uint8_t>& Data() const { return data_; }
  size_t Size() const { return data_.size(); }
  const std::filesystem::path& Path() const { return path_; }

  // Call after changing Data().
  void MarkDirty() { dirty_ = true; }
  bool Dirty() const { return dirty_; }
  // Writes the contents when they changed (or the file does not exist yet), replacing the file
  // whole. False on an I/O error: the file keeps what it held, no partial file stays, and the
  // contents stay to be written at the next flush.
  bool Flush();

 private:
  std::filesystem::path path_;
  std::vector<uint8_t> data_;
  bool dirty_ = false;
};

}  // namespace sim
