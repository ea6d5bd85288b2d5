#pragma once
// The texts and sums the pages show for an image file or a ROM: the program directory, the
// part number and version text of an image, the image length and its 16-bit sum, and the
// limits on what a page loads. Every function that reads image bytes takes the buffer and the
// number of bytes loaded into it, and reads nothing at or beyond that count.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gui {

// The directory of the program with its trailing backslash, from the module path
// (GetModuleFileNameA's text). Empty when the path is empty or has no backslash.
std::string GetProgramDirectory(std::string_view modulePath);

// Capacity of the part-number field of the adapter-operations object (imagePartNumber).
constexpr std::size_t kPartNumberField = 64;

// Part-number text of an image into field (kPartNumberField bytes; the first 32 are cleared
// first and the text is always terminated). The line starts at the word at 0x6E (128 when that
// word is 0); up to two leading CR/LF are skipped; at most 40 characters are taken up to a CR,
// LF, zero or the end of the loaded bytes. When the line holds a "1" with "-" three places
// later, the text becomes the word starting at that "1" (up to a blank); a result whose fourth
// character is not "-" reads "N/A". Returns 1.
int ExtractPartNumber(const std::uint8_t* image, std::size_t length, char* field);
std::string ImagePartNumberText(const std::uint8_t* image, std::size_t length);

// Capacity of the version field of the page state (newImageText).
constexpr std::size_t kImageTextField = 128;

// Version text of a loaded image into field (kImageTextField bytes, cleared first): the 32
// bytes after the first "BK-ZUQ" marker that starts at an offset from 128 to 512, each zero
// byte shown as a blank; "N/A" without a marker. Marker and text must lie within the loaded
// bytes; a marker whose 32 bytes run past them takes the bytes that were loaded. Returns 1.
int ExtractBiosVersion(const std::uint8_t* image, std::size_t length, char* field);
std::string ImageVersionText(const std::uint8_t* image, std::size_t length);

// The largest image file a page loads: a longer file is refused ("Invalid VBIOS image"), never
// cut and programmed.
constexpr std::size_t kMaxImageFileBytes = 0x100000;
// True when a file of this many bytes may be loaded.
inline bool ImageFileFits(std::uint64_t fileBytes) {
  return fileBytes <= kMaxImageFileBytes;
}

// 16-bit byte sum (sum of all bytes modulo 65536).
std::uint16_t ByteSum16(const std::uint8_t* bytes, std::size_t length);

// What the image group shows for a loaded image.
struct LoadedImageFacts {
  std::uint64_t imageLength = 0;  // the image's own length (RomImageLength); 0: not an image
  std::size_t summedBytes = 0;    // min(imageLength, bytes loaded)
  std::uint16_t sum = 0;          // ByteSum16 over summedBytes
};
// The image header may declare up to 0xFFFF * 512 bytes; only the bytes loaded are summed.
LoadedImageFacts ImageFacts(const std::uint8_t* image, std::size_t loaded);

// "0x" + upper-case hexadecimal ("0x%X"), as the main page shows sizes and sums.
std::string HexUpper(std::uint64_t value);
// "0x%x", as the info page and the device ID column show values.
std::string HexLower(std::uint64_t value);

}  // namespace gui
