#pragma once
// Command packages built from their published layout (banner, command records, data behind a
// program file), independent of the packager.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/package.h"

namespace pkgtest {

struct Record {
  std::vector<std::string> words;
  std::uint64_t dataOffset = 0;
  std::uint64_t dataLength = 0;
};

struct Package {
  std::size_t programBytes = 256;  // zero bytes standing for the program before the package
  std::string banner = "Banner";
  std::vector<Record> commands;
  std::string data;
  bool corruptChecksum = false;
  // The file; *header gets the filled header (markers 0).
  std::vector<std::uint8_t> Build(flashcmd::PackageHeader* header) const;
};

}  // namespace pkgtest
