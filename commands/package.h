#pragma once
// The command package: a copy of the program file with a banner, stored command lines and the
// data of input files appended, described by a 60-byte header in the program's own initialised
// data. "-pak" finds that header in the program file by its marker pair and fills it in the
// copy; a copy that starts with the header filled runs its stored command lines.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "commands/context.h"

namespace flashcmd {

constexpr std::size_t kPackageHeaderBytes = 60;
constexpr std::size_t kPackageBannerBytes = 128;    // with its terminating zero
constexpr std::size_t kPackageRecordsBytes = 4096;  // all command records together
constexpr std::size_t kPackageDataBytes = 0x100000;
constexpr std::size_t kPackageRecordHeaderBytes = 24;

// The header's fields (file offsets into the program file).
struct PackageHeader {
  std::uint32_t markerA = 0;
  std::uint32_t markerB = 0;
  std::uint64_t packageOffset = 0;
  std::uint64_t packageLength = 0;
  std::uint32_t checksum = 0;
  std::uint64_t commandCount = 0;
  std::uint64_t recordsOffset = 0;
  std::uint64_t dataOffset = 0;
  std::uint64_t dataLength = 0;
};

PackageHeader DecodePackageHeader(const std::uint8_t* bytes);
void EncodePackageHeader(const PackageHeader& header, std::uint8_t* bytes);
// The header as it stands in this running program's data.
PackageHeader ProgramPackageHeader();
// The header the last LoadPackage / LoadPackageFrom used (the firmware path of "-p" takes the
// package's data offset from it).
const PackageHeader& LoadedPackageHeader();

std::uint32_t PackageChecksum(const std::uint8_t* start, std::uint64_t length);

// Initialises the context (buffers, flags, empty message text; ctx.programPath is kept and
// must name the program file) and loads the package when the program carries one.
void LoadPackage(CommandContext& ctx);
// The same with a given header and, for a packaged header, the program file's bytes already
// read (at most kPackageImageBytes).
void LoadPackageFrom(CommandContext& ctx, const PackageHeader& header,
                     std::unique_ptr<std::uint8_t[]> image, std::uint64_t length);
// True when the package's header, banner and command records lie inside the file, every word
// of every record is terminated inside the records area, the data of each record lies inside
// the package data, and the checksum matches. Records are walked up to the first one whose
// word count the dispatcher refuses (it stops there).
bool ValidatePackage(const PackageHeader& header, const std::uint8_t* image, std::uint64_t length);

// The banner of a loaded valid package ("" otherwise).
const char* PackageBanner(const CommandContext& ctx);
// The console banner (standard output only).
void PrintBanner(const CommandContext& ctx);

}  // namespace flashcmd
