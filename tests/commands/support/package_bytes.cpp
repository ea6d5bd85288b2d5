#include "support/package_bytes.h"

namespace pkgtest {
namespace {

void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> Package::Build(flashcmd::PackageHeader* header) const {
  std::vector<std::uint8_t> file(programBytes, 0);
  file.insert(file.end(), banner.begin(), banner.end());
  file.push_back(0);
  const std::uint64_t records = file.size();
  for (const Record& r : commands) {
    Put64(file, r.words.size());
    Put64(file, r.dataOffset);
    Put64(file, r.dataLength);
    for (const std::string& w : r.words) {
      file.insert(file.end(), w.begin(), w.end());
      file.push_back(0);
    }
  }
  const std::uint64_t dataAt = file.size();
  file.insert(file.end(), data.begin(), data.end());
  flashcmd::PackageHeader h;
  h.packageOffset = programBytes;
  h.packageLength = file.size() - programBytes;
  h.commandCount = commands.size();
  h.recordsOffset = records;
  h.dataOffset = dataAt;
  h.dataLength = data.size();
  h.checksum = flashcmd::PackageChecksum(file.data() + programBytes, h.packageLength) +
               (corruptChecksum ? 1 : 0);
  *header = h;
  return file;
}

}  // namespace pkgtest
