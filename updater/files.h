#pragma once
// File access of the updater. Reads open files read-only and shared, so a file on read-only
// media or held open by a scanner still reads.
#include <cstdint>
#include <optional>
#include <string>

namespace updater {

class Files {
 public:
  virtual ~Files() = default;
  // The file's bytes from `offset` on, at most `limit` of them; nothing when it can't be opened
  // or is no regular file (a device, a pipe or a folder).
  virtual std::optional<std::string> Read(const std::string& path, uint64_t offset,
                                          uint64_t limit) = 0;
  // The file's size; nothing when there is no such file.
  virtual std::optional<uint64_t> Size(const std::string& path) = 0;
  // Creates or truncates the file and writes the bytes; false when that failed.
  virtual bool Write(const std::string& path, const std::string& bytes) = 0;
  virtual bool Remove(const std::string& path) = 0;
};

// Files of the running system through the C library.
class StdFiles final : public Files {
 public:
  std::optional<std::string> Read(const std::string& path, uint64_t offset,
                                  uint64_t limit) override;
  std::optional<uint64_t> Size(const std::string& path) override;
  bool Write(const std::string& path, const std::string& bytes) override;
  bool Remove(const std::string& path) override;
};

}  // namespace updater
