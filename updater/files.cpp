#include "updater/files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace updater {

// Opened as the C library's "rb" does, shared with other readers and writers. Only a regular
// file: a device such as NUL never ends, and a pipe may never get a writer and so never open.
std::optional<std::string> StdFiles::Read(const std::string& path, uint64_t offset,
                                          uint64_t limit) {
  std::FILE* f = platform::OpenRegularFile(path, "rb");
  if (!f) return std::nullopt;
  std::string out;
  if (offset == 0 || std::fseek(f, long(offset), SEEK_SET) == 0) {
    char buffer[4096];
    while (out.size() < limit) {
      size_t want = sizeof(buffer);
      if (limit - out.size() < want) want = size_t(limit - out.size());
      size_t got = std::fread(buffer, 1, want, f);
      out.append(buffer, got);
      if (got < want) break;
    }
  }
  std::fclose(f);
  return out;
}

std::optional<uint64_t> StdFiles::Size(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(std::filesystem::path(path), error);
  if (error) return std::nullopt;
  return uint64_t(size);
}

bool StdFiles::Write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

bool StdFiles::Remove(const std::string& path) {
  return std::remove(path.c_str()) == 0;
}

}  // namespace updater
