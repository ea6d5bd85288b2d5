#pragma once
// Reading a file with a bound, and replacing a file whole or not at all: the new contents go to
// a file of their own beside the old one, which is renamed over it only once everything was
// written. Names are the narrow names the C library's fopen takes on the system.
#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// Opens a regular file for reading with the fopen mode given ("rb" or "r"). nullptr when it
// cannot be opened or is no regular file: a device such as /dev/zero never ends, a pipe may
// never end nor ever get a writer, and a folder holds no bytes. A pipe is never waited on.
std::FILE* OpenRegularFile(const std::string& path, const char* mode = "rb");

enum class FileRead {
  kRead,        // `bytes` holds the whole file
  kTooLong,     // the file holds more than the limit; `bytes` is empty
  kCannotRead,  // not opened (see OpenRegularFile) or a read failed; `bytes` is empty
};

// Reads a whole regular file of at most `limit` bytes, opened as OpenRegularFile does.
FileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes,
                         const char* mode = "rb");

// True when `path` names a regular file or nothing (a device, a pipe or a folder is written
// in place or refused, never replaced by a rename).
bool IsPlainFileOrAbsent(const std::string& path);

// Creates a new, empty file in the folder of `target` under a name no file there has yet and
// opens it for binary writing; `created` receives its name. nullptr when none can be created
// (no such folder, no right to write there).
std::FILE* CreateFileBeside(const std::string& target, std::string& created);

// Flushes the stream and asks the system to put its data on the disk, so that the rename that
// follows never publishes a file whose bytes a power loss could still take. False on failure.
bool FlushToDisk(std::FILE* file);

// Renames `from` over `to` in one step, replacing `to`. False when that failed; `to` is then
// as it was.
bool MoveFileOver(const std::string& from, const std::string& to);

}  // namespace platform
