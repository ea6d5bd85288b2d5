#pragma once
// A simulated chip's storage array, erased (0xFF) when new: in memory, or kept in a backing file
// when the machine names one, so that what one process programs the next one reads back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace sim {

class BackingFile;

class ChipArray {
 public:
  // An empty path: in memory only.
  ChipArray(size_t size, const std::filesystem::path& contentsFile);
  ~ChipArray();  // the backing file flushes itself
  ChipArray(ChipArray&&) noexcept;
  ChipArray& operator=(ChipArray&&) noexcept;

  // Call MarkDirty() after changing them.
  std::vector<uint8_t>& Bytes();
  const std::vector<uint8_t>& Bytes() const;
  void MarkDirty();
  // Writes a changed backing file; true without one. False on an I/O error.
  bool Flush();
  // The backing file; empty when the array is in memory only.
  std::filesystem::path File() const;

 private:
  std::unique_ptr<BackingFile> file_;
  std::vector<uint8_t> memory_;  // used when there is no file
};

}  // namespace sim
