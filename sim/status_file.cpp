#include "sim/status_file.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <system_error>

#include "sim/file_bytes.h"
#include "sim/json_util.h"

namespace sim {

std::filesystem::path StatusFilePath(const std::filesystem::path& contentsFile) {
  std::filesystem::path p = contentsFile;
  p += ".status";
  return p;
}

std::optional<SavedStatus> LoadStatusFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  const auto bad = [&](const std::string& why) {
    return MachineError("status file " + path.string() + ": " + why +
                        " (expected the lines \"status 0x..\" and \"status2 0x..\"; delete the "
                        "file to start from the machine file's values)");
  };
  constexpr size_t kLimit = 256;
  const FileBytes file = ReadFileBytes(path, kLimit);
  if (file.more) throw bad("too long");
  SavedStatus saved;
  bool seen[2] = {false, false};
  std::istringstream in(std::string(file.bytes.begin(), file.bytes.end()));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string name, value, extra;
    words >> name >> value;
    if (value.empty() || (words >> extra)) throw bad("cannot read \"" + line + "\"");
    const int which = name == "status" ? 0 : name == "status2" ? 1 : -1;
    if (which < 0) throw bad("unknown register \"" + name + "\"");
    if (seen[which]) throw bad("\"" + name + "\" given twice");
    size_t used = 0;
    unsigned long v = 0;
    try {
      v = std::stoul(value, &used, 0);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != value.size() || v > 0xFF) throw bad("\"" + value + "\" is no byte");
    (which == 0 ? saved.status : saved.status2) = uint8_t(v);
    seen[which] = true;
  }
  if (!seen[0] || !seen[1]) throw bad("a register is missing");
  return saved;
}

bool SaveStatusFile(const std::filesystem::path& path, const SavedStatus& status) {
  char text[40];
  const int length = std::snprintf(text, sizeof text, "status 0x%02X\nstatus2 0x%02X\n",
                                   status.status, status.status2);
  return ReplaceFileWhole(path, text, size_t(length));
}

}  // namespace sim
