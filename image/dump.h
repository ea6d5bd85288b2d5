#pragma once
// Human-readable description of a VBIOS image: every image of the option-ROM chain with its ROM
// header, PCI data structure, PCI 3.0 extension and EFI header, the information block of the
// legacy image, and the PE32 header and version tags of the UEFI graphics (GOP) driver, which is
// decompressed first when stored compressed.
//
// The dump reads only the bytes it is given: structures that an offset places outside the
// buffer read as zero, searches stop at the end, and a chain whose next image lies outside the
// buffer (or that does not advance) ends with the broken-chain message.
#include <cstddef>
#include <cstdint>

#include "platform/printf_format.h"

// Where the dump's text goes. The command layer can hand its own output path in; TextBuffer
// collects into a fixed buffer as the callers that keep the text do.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Append(const char* text) = 0;
};

// Appends at the current end of a NUL-terminated text and never beyond capacity: what does not
// fit is cut, and the text stays terminated.
class TextBuffer : public TextSink {
 public:
  TextBuffer(char* text, std::size_t capacity) : text_(text), capacity_(capacity) {}
  void Append(const char* text) override;

 private:
  char* text_;
  std::size_t capacity_;
};

// printf-style; one call formats at most 2,047 characters.
void AppendText(TextSink& sink, const char* format, ...) ROMFORGE_PRINTF(2, 3);
void AppendText(char* text, std::size_t capacity, const char* format, ...) ROMFORGE_PRINTF(3, 4);

struct LegacyBiosInfo {
  char partNumber[64] = {};  // info text 0
  char fileName[64] = {};    // info text 8
  int changeList = 0;        // info text 9, decimal
  int buildNumber = 0;       // info text 10, decimal
};

// The information block at the offset in the word at 0x6E (none when that word is 0).
int ParseLegacyBiosInfo(const std::uint8_t* image, std::size_t length, LegacyBiosInfo& info);

// Results of the parts of the dump. kDumpStop means the dump ends after the message it wrote.
enum DumpStatus : int { kDumpOk = 0, kDumpStop = 1 };

int DumpLegacyBiosInfo(const std::uint8_t* image, std::size_t length, TextSink& sink);
int DumpGopDriver(const std::uint8_t* image, std::size_t available, TextSink& sink);
int DumpOpRomChain(const std::uint8_t* rom, std::size_t length, TextSink& sink);

void DumpImageInfo(const std::uint8_t* image, std::size_t length, TextSink& sink);
void DumpImageInfo(const std::uint8_t* image, std::size_t length, char* text, std::size_t capacity);
