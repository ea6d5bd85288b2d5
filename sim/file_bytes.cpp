#include "sim/file_bytes.h"

#include <algorithm>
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

bool ReplaceFileWhole(const std::filesystem::path& path, const void* data, size_t size) {
  const std::string target = path.string();
  std::string temp;
  std::FILE* f = platform::CreateFileBeside(target, temp);
  if (f == nullptr) return false;
  // A full disk shows at the write or only when the buffer goes out.
  bool written = std::fwrite(data, 1, size, f) == size;
  written = platform::FlushToDisk(f) && written;
  written = std::fclose(f) == 0 && written;
  if (written) written = platform::MoveFileOver(temp, target);
  if (!written) std::remove(temp.c_str());
  return written;
}

}  // namespace sim
