#pragma once
// The optional configuration file beside the program, "ZuqBurnwell.cfg": the image to load at
// start, automatic programming, the OEM message mode and the texts shown in OEM modes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gui {

constexpr char kConfigFileName[] = "ZuqBurnwell.cfg";
constexpr std::size_t kConfigTextField = 260;  // text values hold at most 259 characters

// The values of the file; a fresh object is what a missing file gives (the interactive
// flasher).
struct FlasherConfig {
  std::int32_t biosNameGiven = 0;  // 1 when BIOS_NAME gave a word (the scan's count)
  std::string biosName;
  std::int32_t autoProgram = 0;  // 1 = check and program automatically at start
  std::string oemVbiosVersion;
  std::string graphicsMarketingName;  // "_" stands for a blank
  std::int32_t oemMode = 0;           // 0, 1 or 2; any other value in the file counts as 0
  std::int32_t showVideoMemorySize = 0;
};

// Reads the file's bytes into config, line by line (each line at most 255 characters with its
// line end, as a 256-byte line reader takes them; CR LF counts as a line end). A UTF-8
// byte-order mark at the start is skipped. ";" lines are comments; a line that starts with one
// of the 11 keys sets its value; any other line (also an empty one) ends the reading. Keys are
// compared in the file's documented order; a value that does not scan leaves the field as it
// was (BIOS_NAME still sets biosNameGiven to the scan's result: 1, or -1 for no word). Words
// are cut to 259 characters, numbers outside the 32-bit range do not scan. Values not in the
// file keep what config held, so a second read overwrites only what the file names.
// Returns 0 at the end of the bytes, 1 when an unknown line stopped the reading.
int ReadConfigText(FlasherConfig& config, std::string_view bytes);

// Reads the file at path; 0 (config untouched) when it cannot be opened or read, is no regular
// file, or holds more than 1 MiB.
int ReadConfigFile(FlasherConfig& config, const std::string& path);

// The configuration file beside the program: GetProgramDirectory(modulePath) +
// "ZuqBurnwell.cfg" (just the file name when the module path has no directory).
std::string ConfigFilePath(std::string_view modulePath);

// What start-up calls: reads the file beside the program from its module path.
int ReadConfigFileBeside(FlasherConfig& config, std::string_view modulePath);

}  // namespace gui
