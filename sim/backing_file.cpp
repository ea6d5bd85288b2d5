#include "sim/backing_file.h"

#include <fstream>
#include <system_error>

namespace sim {

BackingFile::BackingFile(std::filesystem::path path, size_t size, uint8_t fill)
    : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  if (in) {
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (size != 0 && data_.size() != size) {
      data_.resize(size, fill);
      dirty_ = true;
    }
  } else {
    data_.assign(size, fill);
    dirty_ = true;  // so the file exists after the first flush
  }
}

BackingFile::~BackingFile() {
  Flush();
}

bool BackingFile::Flush() {
  if (!dirty_) return true;
  // Write beside the file and rename, so that a crash never leaves half a chip.
  std::filesystem::path temp = path_;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data_.data()), std::streamsize(data_.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path_, ec);
  if (ec) return false;
  dirty_ = false;
  return true;
}

}  // namespace sim
