#pragma once
// Reading the files a machine description names, never more than the caller can use: a file
// name may point at a device that never ends (/dev/zero) or at a file far larger than any chip.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sim {

struct FileBytes {
  std::vector<uint8_t> bytes;  // at most the limit
  bool more = false;           // the file goes on past the limit
};

// Reads at most `limit` bytes from the start of the file. Throws MachineError naming the file
// when it cannot be opened or read.
FileBytes ReadFileBytes(const std::filesystem::path& path, size_t limit);

// Replaces the file whole or not at all: the bytes go to a new file beside it, which is flushed
// to disk and renamed over it. False when any step failed (a full disk, a size limit, no right
// to write); the old file is then as it was and the new one is removed.
bool ReplaceFileWhole(const std::filesystem::path& path, const void* data, size_t size);

}  // namespace sim
