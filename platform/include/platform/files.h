#pragma once
// Replacing a file whole or not at all: the new contents go to a file of their own beside the
// old one, which is renamed over it only once everything was written. Names are the narrow
// names the C library's fopen takes on the system.
#include <cstdio>
#include <string>

namespace platform {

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
