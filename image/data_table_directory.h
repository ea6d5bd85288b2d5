#pragma once
// The data-table directory of a VBIOS image: a 16-byte header with the entry count at +0x08,
// then 16-byte entries {id, size, image offset, unused}. The ROM header points at it.
// Every lookup takes the buffer length; anything that does not lie inside the buffer is absent.
#include <cstdint>
#include <optional>

namespace flashcmd {

inline constexpr std::uint32_t kDataTableLegacyImage = 4;
inline constexpr std::uint32_t kDataTableSignature = 5;
inline constexpr std::uint32_t kDataTablePublicKey = 56;
inline constexpr std::uint32_t kDataTablePublicKeyFallback = 3;

struct DataTableDirectory {
  std::uint64_t offset = 0;  // image offset of the directory header
  std::uint32_t count = 0;   // entry count as stored (may name entries beyond the buffer)
  std::uint64_t Length() const { return 16 + std::uint64_t{count} * 16; }
};

struct DataTableEntry {
  std::uint32_t id = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;  // image offset of the table's data; not checked against the buffer
};

// True when the ROM header asks for a directory (revision 2 or more, non-zero pointer), whether
// or not the directory then fits the buffer.
bool DataTableDirectoryDeclared(const std::uint8_t* image, std::uint64_t length);
// The directory, or none when there is none or its header does not fit the buffer.
std::optional<DataTableDirectory> FindDataTableDirectory(const std::uint8_t* image,
                                                         std::uint64_t length);
// The first entry with this id. Entries are examined in order up to the stored count (counts
// above 255 are searched in full); the search ends at the first entry outside the buffer.
std::optional<DataTableEntry> FindDataTableEntry(const std::uint8_t* image, std::uint64_t length,
                                                 std::uint32_t id);
// The first entry with this id and a non-zero size; none when its data start outside the buffer.
// Callers still check that the bytes they read lie inside it.
std::optional<DataTableEntry> FindDataTable(const std::uint8_t* image, std::uint64_t length,
                                            std::uint32_t id);

}  // namespace flashcmd
