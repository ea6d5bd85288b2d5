#pragma once
// The non-volatile status bits of a simulated SPI flash chip (block protection, SRWD, quad
// enable, ...), kept beside its contents file so that a chip locked by one process is still
// locked in the next, as the real part keeps them in its own non-volatile cells.
//
// The file is "<contents file>.status", plain text, one register per line: "status 0x9C" and
// "status2 0x02" (hexadecimal with 0x, or decimal). A missing file means the chip has kept
// nothing yet and starts with the machine file's values.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace sim {

struct SavedStatus {
  uint8_t status = 0;
  uint8_t status2 = 0;
};

std::filesystem::path StatusFilePath(const std::filesystem::path& contentsFile);
// Nothing when the file does not exist; throws MachineError naming the file when it cannot be
// read or holds anything but the two lines.
std::optional<SavedStatus> LoadStatusFile(const std::filesystem::path& path);
// Replaced whole (written beside the file, flushed, renamed over it); false on an I/O error,
// which leaves the old file as it was and no partial file.
bool SaveStatusFile(const std::filesystem::path& path, const SavedStatus& status);

}  // namespace sim
