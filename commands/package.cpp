#include "commands/package.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "commands/table.h"
#include "flash/token_reader.h"
#include "platform/files.h"

// The header lives in initialised, writable data so that it has a place in the program file
// and a copy can be patched there. It is read through a volatile view so that the compiler
// keeps reading what the file holds.
extern "C" {
volatile unsigned char romforge_package_header[flashcmd::kPackageHeaderBytes] = {
    0xBF, 0x25, 0x37, 0xAE, 0x16, 0xC0, 0x48, 0xD9};
}

namespace flashcmd {
namespace {

// The marker values are never spelt out as constants: the pair must stand exactly once in the
// program file, in the header, and an immediate operand or a search pattern in read-only data
// would be a second copy. They are unmasked at run time.
volatile std::uint32_t g_markerMask = 0x5C3A9E17;
constexpr std::uint32_t kMaskedA = 0xAE3725BFu ^ 0x5C3A9E17u;
constexpr std::uint32_t kMaskedB = 0xD948C016u ^ 0x5C3A9E17u;
std::uint32_t MarkerA() {
  return kMaskedA ^ g_markerMask;
}
std::uint32_t MarkerB() {
  return kMaskedB ^ g_markerMask;
}

constexpr std::uint32_t kChecksumStart = 0x52464731;

PackageHeader g_loaded;

std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reads at most `limit` bytes; `more` tells whether the file holds further bytes.
std::uint64_t ReadFile(const std::string& path, std::uint8_t* dest, std::uint64_t limit, bool* more,
                       bool* opened) {
  *more = false;
  *opened = false;
  std::FILE* f = platform::OpenRegularFile(path);
  if (!f) return 0;
  *opened = true;
  const std::uint64_t n = std::fread(dest, 1, limit, f);
  *more = n == limit && std::fgetc(f) != EOF;
  std::fclose(f);
  return n;
}

bool IsPackaged(const PackageHeader& h) {
  return !(h.markerA == MarkerA() && h.markerB == MarkerB());
}

}  // namespace

PackageHeader DecodePackageHeader(const std::uint8_t* b) {
  PackageHeader h;
  h.markerA = Get32(b);
  h.markerB = Get32(b + 4);
  h.packageOffset = Get64(b + 8);
  h.packageLength = Get64(b + 16);
  h.checksum = Get32(b + 24);
  h.commandCount = Get64(b + 28);
  h.recordsOffset = Get64(b + 36);
  h.dataOffset = Get64(b + 44);
  h.dataLength = Get64(b + 52);
  return h;
}

void EncodePackageHeader(const PackageHeader& h, std::uint8_t* b) {
  Put32(b, h.markerA);
  Put32(b + 4, h.markerB);
  Put64(b + 8, h.packageOffset);
  Put64(b + 16, h.packageLength);
  Put32(b + 24, h.checksum);
  Put64(b + 28, h.commandCount);
  Put64(b + 36, h.recordsOffset);
  Put64(b + 44, h.dataOffset);
  Put64(b + 52, h.dataLength);
}

PackageHeader ProgramPackageHeader() {
  std::uint8_t bytes[kPackageHeaderBytes];
  for (std::size_t i = 0; i < kPackageHeaderBytes; ++i) bytes[i] = romforge_package_header[i];
  return DecodePackageHeader(bytes);
}

const PackageHeader& LoadedPackageHeader() {
  return g_loaded;
}

std::uint32_t PackageChecksum(const std::uint8_t* start, std::uint64_t length) {
  std::uint32_t acc = kChecksumStart;
  for (std::uint64_t i = 0; i < length; ++i) {
    if (acc & 0x80000000u)
      acc ^= start[i];
    else
      acc += start[i];
    acc = acc >> 1 | acc << 31;
  }
  return acc;
}

bool ValidatePackage(const PackageHeader& h, const std::uint8_t* image, std::uint64_t length) {
  // Every sum below is of values already known to be at most `length` (4 MiB), so none wraps.
  if (h.markerA != 0 || h.markerB != 0) return false;
  if (h.commandCount == 0 || h.commandCount > kPackageRecordsBytes / kPackageRecordHeaderBytes)
    return false;
  if (h.packageOffset > length || h.packageLength > length - h.packageOffset) return false;
  const std::uint64_t end = h.packageOffset + h.packageLength;
  if (h.recordsOffset <= h.packageOffset || h.recordsOffset > end) return false;
  if (h.recordsOffset - h.packageOffset > kPackageBannerBytes) return false;
  if (h.dataOffset < h.recordsOffset || h.dataOffset > end) return false;
  if (h.dataOffset - h.recordsOffset > kPackageRecordsBytes) return false;
  if (h.dataLength != end - h.dataOffset || h.dataLength > kPackageDataBytes) return false;
  // The banner ends with its zero right before the records.
  if (image[h.recordsOffset - 1] != 0) return false;
  if (PackageChecksum(image + h.packageOffset, h.packageLength) != h.checksum) return false;

  std::uint64_t at = h.recordsOffset;
  for (std::uint64_t c = 0; c < h.commandCount; ++c) {
    if (h.dataOffset - at < kPackageRecordHeaderBytes) return false;
    const std::uint64_t words = Get64(image + at);
    const std::uint64_t dataAt = Get64(image + at + 8);
    const std::uint64_t dataLength = Get64(image + at + 16);
    // The dispatcher stops at a record with this count; nothing after it is read.
    if (words == 0 || words >= kMaxCommandWords) return true;
    if (dataAt > h.dataLength || dataLength > h.dataLength - dataAt) return false;
    at += kPackageRecordHeaderBytes;
    for (std::uint64_t w = 0; w < words; ++w) {
      const std::uint8_t* zero = static_cast<const std::uint8_t*>(
          std::memchr(image + at, 0, static_cast<std::size_t>(h.dataOffset - at)));
      if (!zero) return false;
      at = static_cast<std::uint64_t>(zero - image) + 1;
    }
  }
  return true;
}

void LoadPackageFrom(CommandContext& ctx, const PackageHeader& header,
                     std::unique_ptr<std::uint8_t[]> image, std::uint64_t length) {
  if (ctx.log) std::fclose(ctx.log);
  ctx.log = nullptr;
  ctx.messageText[0] = '\0';
  ctx.messageLength = 0;
  ctx.errorIdEnabled = ctx.logOverwrite = ctx.logAppend = 0;
  ctx.cmd = nullptr;
  ctx.imageLength = 0;
  // A buffer the context already holds is emptied and kept rather than mapped afresh (a caller
  // that loads once per input, such as a fuzzer, hands the same one back each time).
  if (ctx.imageBuffer)
    std::memset(ctx.imageBuffer.get(), 0, kImageBufferBytes);
  else
    ctx.imageBuffer = std::make_unique<std::uint8_t[]>(kImageBufferBytes);
  ctx.tokenReader = std::make_unique<flash::TokenReader>();
  ctx.tokenReader->SetSeparators("()");
  ctx.packaged = 1;
  ctx.packageValid = 0;
  ctx.packageImage.reset();
  ctx.packageImageLength = 0;
  ctx.embeddedData = nullptr;
  ctx.embeddedLength = 0;
  g_loaded = header;

  if (!IsPackaged(header)) {
    ctx.packaged = 0;
    return;
  }
  if (header.markerA != 0 || header.markerB != 0) return;  // damaged: stays invalid
  ctx.packageImage = std::move(image);
  ctx.packageImageLength =
      ctx.packageImage ? std::min<std::uint64_t>(length, kPackageImageBytes) : 0;
  if (ctx.packageImage && ValidatePackage(header, ctx.packageImage.get(), ctx.packageImageLength))
    ctx.packageValid = 1;
}

void LoadPackage(CommandContext& ctx) {
  const PackageHeader header = ProgramPackageHeader();
  std::unique_ptr<std::uint8_t[]> image;
  std::uint64_t length = 0;
  if (IsPackaged(header) && header.markerA == 0 && header.markerB == 0) {
    image = std::make_unique<std::uint8_t[]>(kPackageImageBytes);
    bool more = false, opened = false;
    length = ReadFile(ctx.programPath, image.get(), kPackageImageBytes, &more, &opened);
  }
  LoadPackageFrom(ctx, header, std::move(image), length);
}

const char* PackageBanner(const CommandContext& ctx) {
  if (!ctx.packaged || !ctx.packageValid || !ctx.packageImage) return "";
  return reinterpret_cast<const char*>(ctx.packageImage.get() + g_loaded.packageOffset);
}

void PrintBanner(const CommandContext& ctx) {
  if (!ctx.packaged)
    std::printf("--- %s v%s ---\n", kProgramName, kProgramVersion);
  else if (ctx.packageValid)
    std::printf("%s\n", PackageBanner(ctx));
  std::fflush(stdout);
}

namespace {

constexpr std::size_t kNameChars = 63;
constexpr std::size_t kBannerChars = 127;
constexpr std::size_t kCommandWordChars = 174;

// The words of one configuration line, as the token reader gives them.
class LineWords {
 public:
  LineWords(flash::TokenReader& reader, flash::TextStream& stream)
      : reader_(reader), stream_(stream) {}
  // False when the line has no further word (its line end is consumed).
  bool Next(std::string& word) {
    if (over_) return false;
    // A longer word than any entry allows is read whole, so that it is refused, not cut.
    char buffer[1024];
    const std::size_t n = reader_.ReadToken(stream_, buffer, sizeof buffer);
    over_ = reader_.LineEnded();
    if (n == 0 && over_) return false;
    word.assign(buffer, n);
    return true;
  }
  void SkipRest() {
    std::string ignored;
    while (Next(ignored)) {
    }
  }

 private:
  flash::TokenReader& reader_;
  flash::TextStream& stream_;
  bool over_ = false;
};

bool SameWord(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

struct PackState {
  std::vector<std::uint8_t> records;
  std::unique_ptr<std::uint8_t[]> data = std::make_unique<std::uint8_t[]>(kPackageDataBytes);
  std::uint64_t dataOffset = 0;
  std::uint64_t inputLength = 0;
  bool inputUsed = false;
  std::uint64_t commandCount = 0;
  std::string banner;
  bool haveBanner = false;
  std::string outfile;
  bool error = false;
};

// One line of the configuration.
void ReadConfigLine(CommandContext& ctx, flash::TokenReader& reader, flash::TextStream& stream,
                    int line, PackState& s) {
  LineWords words(reader, stream);
  std::string key;
  if (!words.Next(key)) return;  // blanks only
  auto fail = [&](const char* format, auto... args) {
    LogPrintf(ctx, ctx.log, format, args...);
    s.error = true;
    words.SkipRest();
  };
  // Only such a word is ignored; what follows on the line is read as usual.
  while (key.rfind("//", 0) == 0)
    if (!words.Next(key)) return;
  std::string value;
  if (SameWord(key, "outfile")) {
    if (!words.Next(value) || value.empty() || value.size() > kNameChars)
      return fail("Line %d: Invalid outfile entry\n", line);
    s.outfile = value;
  } else if (SameWord(key, "infile")) {
    if (!words.Next(value) || value.empty() || value.size() > kNameChars)
      return fail("Line %d: Invalid infile entry\n", line);
    std::FILE* f = platform::OpenRegularFile(value);
    if (!f) return fail("Infile %s not found.\n", value.c_str());
    if (s.inputUsed) {
      s.dataOffset += s.inputLength;
      s.inputUsed = false;
    }
    const std::uint64_t room = kPackageDataBytes - s.dataOffset;
    const std::uint64_t n = std::fread(s.data.get() + s.dataOffset, 1, room, f);
    const bool more = n == room && std::fgetc(f) != EOF;
    std::fclose(f);
    s.inputLength = 0;
    if (n == 0) return fail("No data in Infile %s.\n", value.c_str());
    // A cut image in a package would be flashed as if whole.
    if (more) return fail("Infile %s too large.\n", value.c_str());
    s.inputLength = n;
  } else if (SameWord(key, "banner")) {
    if (!words.Next(value) || value.empty() || value.size() > kBannerChars)
      return fail("Line %d: Invalid banner entry\n", line);
    s.banner = value;
    s.haveBanner = true;
  } else if (SameWord(key, "command")) {
    std::vector<std::uint8_t> record(kPackageRecordHeaderBytes, 0);
    std::uint64_t count = 0;
    std::fputs("command", stdout);
    while (words.Next(value)) {
      std::printf(" %s", value.c_str());
      if (value.size() > kCommandWordChars) {
        std::fputs("\n", stdout);
        return fail("Line %d: command word too long\n", line);
      }
      if (SameWord(value, "infile")) {
        if (s.inputLength == 0) {
          std::fputs("\n", stdout);
          return fail("Line %d: no infile data\n", line);
        }
        Put64(record.data() + 8, s.dataOffset);
        Put64(record.data() + 16, s.inputLength);
        s.inputUsed = true;
      }
      record.insert(record.end(), value.begin(), value.end());
      record.push_back(0);
      ++count;
    }
    std::fflush(stdout);
    if (count == 0) {
      s.error = true;
      LogPrintf(ctx, ctx.log, "Line %d: command line empty\n", line);
      return;
    }
    std::fputs("\n", stdout);
    // The dispatcher runs at most 31 words after the program path.
    if (count >= kMaxCommandWords) {
      s.error = true;
      LogPrintf(ctx, ctx.log, "Line %d: too many words in command\n", line);
      return;
    }
    if (s.records.size() + record.size() > kPackageRecordsBytes) {
      s.error = true;
      LogPrintf(ctx, ctx.log, "Line %d: commands exceed %u bytes\n", line,
                static_cast<unsigned>(kPackageRecordsBytes));
      return;
    }
    Put64(record.data(), count);
    s.records.insert(s.records.end(), record.begin(), record.end());
    ++s.commandCount;
  } else {
    return fail("Line %d: Invalid keyword \"%s\".\n", line, key.c_str());
  }
  words.SkipRest();
  return;
}

// Offsets at which the marker pair stands in the bytes.
std::vector<std::uint64_t> FindMarkers(const std::uint8_t* bytes, std::uint64_t length) {
  std::uint8_t pattern[8];
  Put32(pattern, MarkerA());
  Put32(pattern + 4, MarkerB());
  std::vector<std::uint64_t> found;
  for (std::uint64_t at = 0; at + kPackageHeaderBytes <= length; ++at)
    if (bytes[at] == pattern[0] && std::memcmp(bytes + at, pattern, sizeof pattern) == 0)
      found.push_back(at);
  return found;
}

}  // namespace

int CmdPackage(CommandContext& ctx, int count, char** params, const CommandTableRow*) {
  if (count != 1) return kResultUsage;
  if (ctx.packaged) {
    LogPrintf(ctx, ctx.log, "Package already exist.\n");
    return kResultFailed;
  }
  const char* program = ctx.programPath.c_str();
  auto copy = std::make_unique<std::uint8_t[]>(kPackageImageBytes);
  bool more = false, opened = false;
  const std::uint64_t length =
      ReadFile(ctx.programPath, copy.get(), kPackageImageBytes, &more, &opened);
  if (!opened) {
    LogPrintf(ctx, ctx.log, "File %s not found.\n", program);
    return kResultNoInput;
  }
  if (length <= 67) {
    LogPrintf(ctx, ctx.log, "File %s read failed.\n", program);
    return kResultNoInput;
  }
  // A package behind a program the loader cannot read whole would never be found valid.
  if (more) {
    LogPrintf(ctx, ctx.log, "File %s is larger than %u bytes.\n", program,
              static_cast<unsigned>(kPackageImageBytes));
    return kResultFailed;
  }
  const std::vector<std::uint64_t> markers = FindMarkers(copy.get(), length);
  if (markers.size() != 1) {
    LogPrintf(ctx, ctx.log, "File %s integrity check failed.\n", program);
    return kResultFailed;
  }
  // Read whole before it is parsed, and never more than an image: a device or a pipe would
  // feed the reader for ever, and no configuration of a few lines comes near that size.
  std::string text;
  if (platform::ReadRegularFile(params[0], kImageBufferBytes, text, "r") !=
      platform::FileRead::kRead) {
    LogPrintf(ctx, ctx.log, "Config file %s not found.\n", params[0]);
    return kResultNoInput;
  }
  flash::TokenReader localReader;
  flash::TokenReader& reader = ctx.tokenReader ? *ctx.tokenReader : localReader;
  reader.SetSeparators("=)");
  flash::StringTextStream stream(std::move(text));
  PackState s;
  int line = 0;
  while (flash::SkipBlankLines(stream)) {
    ++line;
    ReadConfigLine(ctx, reader, stream, line, s);
  }
  reader.SetSeparators("()");
  if (s.inputUsed) s.dataOffset += s.inputLength;
  const std::uint64_t dataLength = s.dataOffset;

  if (!s.error) {
    if (s.commandCount == 0) {
      LogPrintf(ctx, ctx.log, "No command found in config file.\n");
      s.error = true;
    } else if (s.outfile.empty()) {
      LogPrintf(ctx, ctx.log, "No outfile in config file.\n");
      s.error = true;
    } else if (!s.haveBanner) {
      LogPrintf(ctx, ctx.log, "No banner in config file.\n");
      s.error = true;
    }
  }
  if (s.error) return kResultFailed;

  const std::uint64_t bannerLength = s.banner.size() + 1;
  const std::uint64_t packageLength = bannerLength + s.records.size() + dataLength;
  if (packageLength > kPackageImageBytes - length) {
    LogPrintf(ctx, ctx.log, "Package larger than %u bytes.\n",
              static_cast<unsigned>(kPackageImageBytes));
    return kResultFailed;
  }
  LogPrintf(ctx, ctx.log, "%d commands processed.\n", static_cast<int>(s.commandCount));

  PackageHeader h;
  h.packageOffset = length;
  h.packageLength = packageLength;
  h.commandCount = s.commandCount;
  h.recordsOffset = length + bannerLength;
  h.dataOffset = h.recordsOffset + s.records.size();
  h.dataLength = dataLength;
  std::uint8_t* at = copy.get() + length;
  std::memcpy(at, s.banner.c_str(), bannerLength);
  if (!s.records.empty()) std::memcpy(at + bannerLength, s.records.data(), s.records.size());
  if (dataLength) std::memcpy(at + bannerLength + s.records.size(), s.data.get(), dataLength);
  h.checksum = PackageChecksum(at, packageLength);
  EncodePackageHeader(h, copy.get() + markers[0]);

  const std::uint64_t total = length + packageLength;
  std::FILE* out = std::fopen(s.outfile.c_str(), "wb");
  bool written = out && std::fwrite(copy.get(), 1, total, out) == total;
  if (out && std::fclose(out) != 0) written = false;
  if (!written) {
    if (out) std::remove(s.outfile.c_str());
    LogPrintf(ctx, ctx.log, "Failed to write file %s\n", s.outfile.c_str());
    return kResultFailed;
  }
  // The package is a program: it keeps the permissions of the one it was made from.
  std::error_code ec;
  const auto perms = std::filesystem::status(ctx.programPath, ec).permissions();
  if (!ec) std::filesystem::permissions(s.outfile, perms, ec);
  LogPrintf(ctx, ctx.log, "Package %s generated.\n", s.outfile.c_str());
  return kResultOk;
}

}  // namespace flashcmd
