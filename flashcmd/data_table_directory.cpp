#include "flashcmd/data_table_directory.h"

namespace flashcmd {
namespace {

constexpr std::uint64_t kRomHeaderPointer = 0x48;
constexpr std::uint64_t kHeaderRevision = 0x02;
constexpr std::uint64_t kHeaderDirectoryPointer = 0x24;
constexpr std::uint64_t kDirectoryHeaderBytes = 16;
constexpr std::uint64_t kEntryBytes = 16;

bool Fits(std::uint64_t offset, std::uint64_t size, std::uint64_t length) {
  return offset <= length && size <= length - offset;
}

std::uint32_t Le16(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8);
}
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// Image offset of the directory named by the ROM header, or 0 when there is none.
std::uint64_t DeclaredDirectoryOffset(const std::uint8_t* image, std::uint64_t length) {
  if (image == nullptr || !Fits(kRomHeaderPointer, 2, length)) return 0;
  const std::uint64_t header = Le16(image + kRomHeaderPointer);
  if (!Fits(header, kHeaderDirectoryPointer + 4, length)) return 0;
  if (image[header + kHeaderRevision] < 2) return 0;
  return Le32(image + header + kHeaderDirectoryPointer);
}

}  // namespace

bool DataTableDirectoryDeclared(const std::uint8_t* image, std::uint64_t length) {
  return DeclaredDirectoryOffset(image, length) != 0;
}

std::optional<DataTableDirectory> FindDataTableDirectory(const std::uint8_t* image,
                                                         std::uint64_t length) {
  const std::uint64_t offset = DeclaredDirectoryOffset(image, length);
  if (offset == 0 || !Fits(offset, kDirectoryHeaderBytes, length)) return std::nullopt;
  DataTableDirectory directory;
  directory.offset = offset;
  directory.count = Le32(image + offset + 0x08);
  return directory;
}

std::optional<DataTableEntry> FindDataTableEntry(const std::uint8_t* image, std::uint64_t length,
                                                 std::uint32_t id) {
  const auto directory = FindDataTableDirectory(image, length);
  if (!directory) return std::nullopt;
  for (std::uint64_t i = 0; i < directory->count; ++i) {
    const std::uint64_t at = directory->offset + kDirectoryHeaderBytes + i * kEntryBytes;
    if (!Fits(at, kEntryBytes, length)) break;
    if (Le32(image + at) == id) {
      return DataTableEntry{id, Le32(image + at + 4), Le32(image + at + 8)};
    }
  }
  return std::nullopt;
}

std::optional<DataTableEntry> FindDataTable(const std::uint8_t* image, std::uint64_t length,
                                            std::uint32_t id) {
  const auto directory = FindDataTableDirectory(image, length);
  if (!directory) return std::nullopt;
  for (std::uint64_t i = 0; i < directory->count; ++i) {
    const std::uint64_t at = directory->offset + kDirectoryHeaderBytes + i * kEntryBytes;
    if (!Fits(at, kEntryBytes, length)) break;
    if (Le32(image + at) != id || Le32(image + at + 4) == 0) continue;
    const DataTableEntry entry{id, Le32(image + at + 4), Le32(image + at + 8)};
    if (entry.offset >= length) return std::nullopt;
    return entry;
  }
  return std::nullopt;
}

}  // namespace flashcmd
