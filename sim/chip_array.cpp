/*
 * Serves one byte array from either of two stores, chosen once in the constructor: a backing file
 * when a path is given, plain memory otherwise. The accessors then go by whether `file_` is set.
 */
#include "sim/chip_array.h"

#include "sim/backing_file.h"

namespace sim {

ChipArray::ChipArray(size_t size, const std::filesystem::path& contentsFile) {
  if (!contentsFile.empty())
    file_ = std::make_unique<BackingFile>(contentsFile, size, 0xFF);
  else
    memory_.assign(size, 0xFF);
}

// Defaulted here and not in the header, where BackingFile is only forward-declared and unique_ptr
// could not delete it.
ChipArray::~ChipArray() = default;
ChipArray::ChipArray(ChipArray&&) noexcept = default;
ChipArray& ChipArray::operator=(ChipArray&&) noexcept = default;

std::vector<uint8_t>& ChipArray::Bytes() {
  return file_ ? file_->Data() : memory_;
}

const std::vector<uint8_t>& ChipArray::Bytes() const {
  return file_ ? file_->Data() : memory_;
}

void ChipArray::MarkDirty() {
  if (file_) file_->MarkDirty();
}

bool ChipArray::Flush() {
  return file_ ? file_->Flush() : true;
}

std::filesystem::path ChipArray::File() const {
  return file_ ? file_->Path() : std::filesystem::path();
}

}  // namespace sim
