#include "sim/file_bytes.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "sim/json_util.h"

namespace sim {

FileBytes ReadFileBytes(const std::filesystem::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MachineError("cannot read " + path.string());
  FileBytes file;
  constexpr size_t kPiece = 1 << 16;
  // One byte past the limit tells a file of exactly `limit` bytes from a longer one.
  while (file.bytes.size() <= limit) {
    const size_t at = file.bytes.size();
    const size_t want = std::min(kPiece, limit + 1 - at);
    file.bytes.resize(at + want);
    in.read(reinterpret_cast<char*>(file.bytes.data() + at), std::streamsize(want));
    file.bytes.resize(at + size_t(in.gcount()));
    if (!in) break;
  }
  if (in.bad()) throw MachineError("cannot read " + path.string());
  if (file.bytes.size() > limit) {
    file.bytes.resize(limit);
    file.more = true;
  }
  return file;
}

namespace {

// Creates a new file for writing, failing when the name exists. The name stays a path all the
// way: a machine folder may hold characters the process's narrow code page cannot name, so on
// Windows the wide call is used.
std::FILE* CreateExclusive(const std::filesystem::path& path) {
#if defined(_WIN32)
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                        _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
#else
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
#endif
  return f;
}

}  // namespace

bool ReplaceFileWhole(const std::filesystem::path& path, const void* data, size_t size) {
  for (int n = 0; n < 100; ++n) {
    std::filesystem::path temp = path;
    temp += ".~" + std::to_string(n) + ".tmp";
    std::FILE* f = CreateExclusive(temp);
    if (f == nullptr) {
      if (errno == EEXIST) continue;
      return false;
    }
    // A full disk shows at the write or only when the buffer goes out.
    bool written = std::fwrite(data, 1, size, f) == size;
    written = platform::FlushToDisk(f) && written;
    written = std::fclose(f) == 0 && written;
    std::error_code ec;
    if (written) {
      std::filesystem::rename(temp, path, ec);
      written = !ec;
    }
    if (!written) std::filesystem::remove(temp, ec);
    return written;
  }
  return false;
}

}  // namespace sim
