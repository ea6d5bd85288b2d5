#include "image/data_table_directory.h"

#include "image/chain.h"

namespace flashcmd {
namespace {

constexpr std::uint64_t kRomHeaderPointer = 0x48;
constexpr std::uint64_t kHeaderRevision = 0x02;
constexpr std::uint64_t kHeaderDirectoryPointer = 0x24;
constexpr std::uint64_t kDirectoryHeaderBytes = 16;
constexpr std::uint64_t kEntryBytes = 16;

// Image offset of the directory named by the ROM header, or 0 when there is none.
std::uint64_t DeclaredDirectoryOffset(const std::uint8_t* image, std::uint64_t length) {
  if (image == nullptr || !ImageHas(length, kRomHeaderPointer, 2)) return 0;
  const std::uint64_t header = ImageU16(image, length, kRomHeaderPointer);
  if (!ImageHas(length, header, kHeaderDirectoryPointer + 4)) return 0;
  if (image[header + kHeaderRevision] < 2) return 0;
  return ImageU32(image, length, header + kHeaderDirectoryPointer);
}

}  // namespace

bool DataTableDirectoryDeclared(const std::uint8_t* image, std::uint64_t length) {
  return DeclaredDirectoryOffset(image, length) != 0;
}

std::optional<DataTableDirectory> FindDataTableDirectory(const std::uint8_t* image,
                                                         std::uint64_t length) {
  const std::uint64_t offset = DeclaredDirectoryOffset(image, length);
  if (offset == 0 || !ImageHas(length, offset, kDirectoryHeaderBytes)) return std::nullopt;
  DataTableDirectory directory;
  directory.offset = offset;
  directory.count = ImageU32(image, length, offset + 0x08);
  return directory;
}

namespace {

// The first entry with this id (and, when skipEmpty is set, a non-zero size) that lies
// inside the buffer; the walk ends at the first entry that does not.
std::optional<DataTableEntry> FirstEntry(const std::uint8_t* image, std::uint64_t length,
                                         std::uint32_t id, bool skipEmpty) {
  const auto directory = FindDataTableDirectory(image, length);
  if (!directory) return std::nullopt;
  for (std::uint64_t i = 0; i < directory->count; ++i) {
    const std::uint64_t at = directory->offset + kDirectoryHeaderBytes + i * kEntryBytes;
    if (!ImageHas(length, at, kEntryBytes)) break;
    if (ImageU32(image, length, at) != id) continue;
    const DataTableEntry entry{id, ImageU32(image, length, at + 4),
                               ImageU32(image, length, at + 8)};
    if (skipEmpty && entry.size == 0) continue;
    return entry;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DataTableEntry> FindDataTableEntry(const std::uint8_t* image, std::uint64_t length,
                                                 std::uint32_t id) {
  return FirstEntry(image, length, id, false);
}

std::optional<DataTableEntry> FindDataTable(const std::uint8_t* image, std::uint64_t length,
                                            std::uint32_t id) {
  const auto entry = FirstEntry(image, length, id, true);
  if (entry && entry->offset >= length) return std::nullopt;
  return entry;
}

}  // namespace flashcmd
