#pragma once
// The texts and identifiers of a VBIOS image's first image: part number, date, version,
// configuration file name, product name, device and subsystem IDs.
//
// Two layouts exist. Images whose ROM header (at the word at 0x48) carries "KELP" at header
// offset 4 keep their texts in a block of NUL-terminated texts found through the word at 0x6E
// (0x94 when that word is 0); older images keep them from 0x80 on. Every extractor tests the
// buffer with IsOptionRom first and returns 0, leaving its output untouched, when that fails.
// Reads stop at the end of the buffer, which ends a text like its NUL; outputs are cut to the
// capacity given with them and always NUL-terminated.
#include <cstddef>
#include <cstdint>

struct ImageInfo {
  std::uint32_t deviceId = 0;
  std::uint32_t subsystemId = 0;
  std::uint32_t subsystemVendorId = 0;
  char version[64] = {};
  char configFile[64] = {};
  char date[64] = {};        // at most 16 characters
  char partNumber[64] = {};  // at most 17 characters
  char productName[132] = {};

  void Clear() { *this = ImageInfo{}; }
};

// What the extractors learn about the image they read, kept for the code that handles the image
// afterwards. The adapter-operations object carries these fields.
struct ImageParseState {
  std::size_t imageRomHeader = 0;  // image offset of the ROM header (the word at 0x48)
  bool imageIsKelp = false;        // the ROM header carries the "KELP" marker
  ImageInfo imageInfo;
};

constexpr std::size_t kImagePartNumberCut = 17;
constexpr std::size_t kImageDateCut = 16;

// Offset of the ROM header and whether it carries the "KELP" marker (false when the marker
// would lie outside the buffer).
std::size_t ImageRomHeaderOffset(const std::uint8_t* image, std::size_t length);
bool ImageHasKelpMarker(const std::uint8_t* image, std::size_t length);

std::uint32_t ImageDeviceId(const std::uint8_t* image, std::size_t length);
// KELP images only; 0 for older images.
std::uint32_t ImageSubsystemId(ImageParseState& state, const std::uint8_t* image,
                               std::size_t length);
std::uint32_t ImageSubsystemVendorId(ImageParseState& state, const std::uint8_t* image,
                                     std::size_t length);

// output must hold maxLength + 1 bytes. Raw mode returns the length of the line as it stands;
// normal mode keeps only the word that starts with '1' and has '-' as its fourth character.
std::size_t ExtractBiosPartNumber(const std::uint8_t* image, std::size_t length, char* output,
                                  std::size_t maxLength, bool raw);
std::size_t ExtractBiosDate(const std::uint8_t* image, std::size_t length, char* output,
                            std::size_t capacity);
// 0 (and an empty output) unless a name with a 2- or 3-character extension was found.
std::size_t ExtractConfigFileName(ImageParseState& state, const std::uint8_t* image,
                                  std::size_t length, char* output, std::size_t capacity);
// second (may be null) receives, for older images, the word that follows the version, cut 3
// characters after its dot; it stays empty when the word has no dot.
std::size_t ParseBiosVersion(ImageParseState& state, const std::uint8_t* image, std::size_t length,
                             char* output, std::size_t capacity, char* second,
                             std::size_t secondCapacity);
std::size_t ExtractProductName(ImageParseState& state, const std::uint8_t* image,
                               std::size_t length, char* output, std::size_t capacity);

// Clears state.imageInfo and fills it from the image. Always true: callers test the fields.
bool ReadImageInfo(ImageParseState& state, const std::uint8_t* image, std::size_t length);
