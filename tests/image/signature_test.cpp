#include "image/signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "image/data_table_directory.h"
#include "support/image_builder.h"

namespace flashcmd {
namespace {

using Image = std::vector<std::uint8_t>;

// Layout of signature/signed_image.bin as scripts/gen-pss-fixtures.py writes it.
constexpr std::size_t kLegacySize = 0x2000;
constexpr std::size_t kPci = 0x1C0;
constexpr std::size_t kRomHeader = 0x100;
constexpr std::size_t kDirectory = 0x1000;
constexpr std::size_t kDirectoryLength = 16 + 4 * 16;
constexpr std::size_t kEntry4 = kDirectory + 16;
constexpr std::size_t kEntry5 = kDirectory + 32;
constexpr std::size_t kEntry56 = kDirectory + 48;
constexpr std::size_t kSignatureTable = 0x2000;
constexpr std::size_t kKeyTable = 0x2100;
constexpr std::size_t kOtherKeyTable = 0x2340;
constexpr std::size_t kKeySize = 0x240;
constexpr std::size_t kPaddingStart = 0x2580;

const char kPass[] = "The result of RSA signature verify is PASS.\n";
const char kFailed[] = "The result of RSA signature verify is FAILED.\n";
const char kOlder[] = "The result of RSA signature verify is PASS. Older ASIC.\n";
const char kNoDirectory[] = "The result of RSA signature verify is Passed(DirTbl). \n";

Image LoadSignedImage() {
  const char* dir = std::getenv("ROMFORGE_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : ".") + "/signature/signed_image.bin", std::ios::binary);
  return Image(std::istreambuf_iterator<char>(in), {});
}

using imagetest::Put16;
using imagetest::Put32;

struct Outcome {
  int result;
  std::string out, err;
};

// The image is handed over in a buffer of exactly its length, so that a sanitizer build
// catches any read past it.
Outcome Verify(const Image& image) {
  const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[image.size() + (image.empty())]);
  std::copy(image.begin(), image.end(), exact.get());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int result = VerifyImageSignature(exact.get(), image.size());
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  return {result, out, err};
}

class ImageSignature : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = LoadSignedImage();
    ASSERT_EQ(image_.size(), 0x2800u) << "signed_image.bin";
  }
  Image image_;
};

TEST_F(ImageSignature, SignedImagePassesAndStoresTheState) {
  const Outcome run = Verify(image_);
  EXPECT_EQ(run.result, kSignaturePassed);
  EXPECT_EQ(run.out, kPass);
  EXPECT_EQ(run.err, "");

  struct {
    int state = 0;
  } object;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(VerifyImageSignature(&object, image_.data(), image_.size()), kSignaturePassed);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(object.state, kSignaturePassed);
}

struct Mutation {
  const char* name;
  std::function<void(Image&)> apply;
  const char* line;
  const char* err = "";
};

TEST_F(ImageSignature, Mutations) {
  const Mutation kMutations[] = {
      {"legacy code byte", [](Image& i) { i[0x600] ^= 0x01; }, kFailed},
      {"unused word of a directory entry", [](Image& i) { i[kEntry56 + 12] ^= 0x80; }, kFailed},
      {"directory header byte", [](Image& i) { i[kDirectory] ^= 0x01; }, kFailed},
      {"signature byte", [](Image& i) { i[kSignatureTable + 100] ^= 0x01; }, kFailed},
      {"modulus byte", [](Image& i) { i[kKeyTable + 0x140 + 7] ^= 0x01; }, kFailed},
      {"exponent", [](Image& i) { Put32(i, kKeyTable + 0x40, 3); }, kFailed},
      {"padding after the tables", [](Image& i) { i[kPaddingStart + 5] ^= 0xFF; }, kPass},
      {"unused key table 3", [](Image& i) { i[kOtherKeyTable + 0x150] ^= 0xFF; }, kPass},
      {"device between two ranges", [](Image& i) { Put16(i, kPci + 6, 0x7346); }, kOlder},
      {"device 0x7345 is checked", [](Image& i) { Put16(i, kPci + 6, 0x7345); }, kFailed},
      {"device 0x7347 is checked", [](Image& i) { Put16(i, kPci + 6, 0x7347); }, kFailed},
      {"not an option ROM", [](Image& i) { i[0] = 0x54; }, kOlder},
      {"header revision 1", [](Image& i) { i[kRomHeader + 2] = 1; }, kNoDirectory},
      {"directory pointer 0", [](Image& i) { Put32(i, kRomHeader + 0x24, 0); }, kNoDirectory},
      {"no entry 4", [](Image& i) { Put32(i, kEntry4, 7); }, kFailed},
      {"entry 4 size differs", [](Image& i) { Put32(i, kEntry4 + 4, 0x1E00); }, kFailed,
       "Legacy Bios size from offset 2 is different than the one from PSP!!!\n"},
      {"PCI image length differs", [](Image& i) { Put16(i, kPci + 0x10, 0x11); }, kFailed,
       "Legacy Bios size from offset 2 is different than the one from Pci header. We follow the "
       "Bios size from offset 2.\n"},
      {"signature table empty", [](Image& i) { Put32(i, kSignatureTable, 0); }, kFailed},
      {"signature entry size 0", [](Image& i) { Put32(i, kEntry5 + 4, 0); }, kFailed},
      {"table 56 zeroed falls back to the other key", [](Image& i) { Put32(i, kKeyTable, 0); },
       kFailed},
      {"table 56 zeroed, table 3 holds the signing key",
       [](Image& i) {
         std::copy_n(i.begin() + kKeyTable, kKeySize, i.begin() + kOtherKeyTable);
         Put32(i, kKeyTable, 0);
       },
       kPass},
      {"no key table",
       [](Image& i) {
         Put32(i, kEntry56, 9);
         Put32(i, kEntry56 + 16, 9);
       },
       kFailed},
      // Offsets and sizes from the image that point outside it.
      {"directory pointer beyond the image",
       [](Image& i) { Put32(i, kRomHeader + 0x24, 0xFFFFFFF8); }, kFailed},
      {"directory pointer near the end", [](Image& i) { Put32(i, kRomHeader + 0x24, 0x27F8); },
       kFailed},
      {"ROM header pointer beyond the image", [](Image& i) { Put16(i, 0x48, 0xFFF0); }, kFailed},
      {"ROM header cut by the end", [](Image& i) { Put16(i, 0x48, 0x27E0); }, kFailed},
      {"entry count 0xFFFFFFFF", [](Image& i) { Put32(i, kDirectory + 8, 0xFFFFFFFF); }, kFailed},
      {"entry count 300", [](Image& i) { Put32(i, kDirectory + 8, 300); }, kFailed},
      {"signature offset beyond the image", [](Image& i) { Put32(i, kEntry5 + 8, 0x40000000); },
       kFailed},
      {"signature runs past the end", [](Image& i) { Put32(i, kEntry5 + 8, 0x2780); }, kFailed},
      {"key offset beyond the image", [](Image& i) { Put32(i, kEntry56 + 8, 0xFFFFFFFF); },
       kFailed},
      {"modulus runs past the end", [](Image& i) { Put32(i, kEntry56 + 8, 0x2700); }, kFailed},
      {"legacy size beyond the image",
       [](Image& i) {
         i[2] = 0xFF;
         Put16(i, kPci + 0x10, 0xFF);
         Put32(i, kEntry4 + 4, 0xFF * 512);
       },
       kFailed},
      {"PCI data pointer beyond the image", [](Image& i) { Put16(i, 0x18, 0xFFFE); }, kFailed},
      {"device ID cut by the end", [](Image& i) { Put16(i, 0x18, 0x27FA); }, kFailed},
  };
  for (const Mutation& m : kMutations) {
    Image image = image_;
    m.apply(image);
    const Outcome run = Verify(image);
    EXPECT_EQ(run.out, m.line) << m.name;
    EXPECT_EQ(run.result, std::string(m.line) == kFailed ? kSignatureFailed : kSignaturePassed)
        << m.name;
    EXPECT_EQ(run.err, m.err) << m.name;
  }
}

// Every byte of the signed data matters: no single flip in the legacy image or the directory
// still verifies (it fails, or the image stops asking for a check at all).
TEST_F(ImageSignature, NoFlipInTheSignedDataVerifies) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at < kLegacySize; at += 13) offsets.push_back(at);
  for (std::size_t at = kDirectory; at < kDirectory + kDirectoryLength; ++at) {
    offsets.push_back(at);
  }
  for (std::size_t at = kRomHeader; at < kRomHeader + 0x28; ++at) offsets.push_back(at);
  for (std::size_t at : offsets) {
    Image image = image_;
    image[at] ^= 0x10;
    ::testing::internal::CaptureStderr();
    EXPECT_NE(EvaluateImageSignature(image.data(), image.size()), SignatureVerdict::kPass)
        << "offset 0x" << std::hex << at;
    ::testing::internal::GetCapturedStderr();
  }
}

// An option ROM cut anywhere before the end of its key table fails, whether the cut takes its
// PCI data structure, its ROM header or its tables, and is never read past its end.
TEST_F(ImageSignature, TruncatedImages) {
  std::vector<std::size_t> lengths = {3, 0x19, kPci + 7, kPci + 8};
  for (std::size_t length = 3; length < kKeyTable + kKeySize; length += 0x3F) {
    lengths.push_back(length);
  }
  for (std::size_t length : lengths) {
    const Image cut(image_.begin(), image_.begin() + length);
    const Outcome run = Verify(cut);
    EXPECT_EQ(run.out, kFailed) << "length 0x" << std::hex << length;
    EXPECT_EQ(run.result, kSignatureFailed) << "length 0x" << std::hex << length;
  }
  // Too short to be an option ROM: nothing asks for a check.
  EXPECT_EQ(Verify(Image(image_.begin(), image_.begin() + 2)).out, kOlder);
}

// The legacy size counts only when the size byte, the PCI data structure and directory entry 4
// agree; the signature word plays no part in it.
TEST_F(ImageSignature, LegacySizeSources) {
  const std::string pciWarning =
      "Legacy Bios size from offset 2 is different than the one from Pci header. We follow the "
      "Bios size from offset 2.\n";
  const std::string pspWarning =
      "Legacy Bios size from offset 2 is different than the one from PSP!!!\n";
  const struct {
    const char* name;
    std::function<void(Image&)> apply;
    std::uint64_t size;
    std::string err;
  } kCases[] = {
      {"all agree", [](Image&) {}, kLegacySize, ""},
      {"no entry 4", [](Image& i) { Put32(i, kEntry4, 7); }, 0, ""},
      {"entry 4 differs", [](Image& i) { Put32(i, kEntry4 + 4, 0x1E00); }, 0, pspWarning},
      {"PCI length differs", [](Image& i) { Put16(i, kPci + 0x10, 0x11); }, kLegacySize,
       pciWarning},
      {"size byte 0", [](Image& i) { i[2] = 0; }, 0, pciWarning + pspWarning},
      {"signature word swapped", [](Image& i) { Put16(i, 0, 0x55AA); }, kLegacySize, ""},
      {"PCI structure beyond the image", [](Image& i) { Put16(i, 0x18, 0x27F0); }, 0, ""},
  };
  for (const auto& c : kCases) {
    Image image = image_;
    c.apply(image);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CheckLegacyBiosSize(image.data(), image.size()), c.size) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err) << c.name;
  }
}

TEST_F(ImageSignature, EngineFormChecksEveryDevice) {
  Image image = image_;
  Put16(image, kPci + 6, 0x1234);
  EXPECT_EQ(EvaluateImageSignature(image.data(), image.size()), SignatureVerdict::kOlderAsic);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(EvaluateImageSignature(image.data(), image.size(), false), SignatureVerdict::kFail);
  EXPECT_EQ(EvaluateImageSignature(image_.data(), image_.size(), false), SignatureVerdict::kPass);
  ::testing::internal::GetCapturedStderr();
  image = image_;
  image[kRomHeader + 2] = 1;
  EXPECT_EQ(EvaluateImageSignature(image.data(), image.size(), false),
            SignatureVerdict::kNoDirectory);
}

TEST(SignedDevices, RangeEdges) {
  const struct {
    std::uint16_t id;
    bool signed_;
  } kCases[] = {{0x685F, false}, {0x6860, true},  {0x687F, true},  {0x6880, false}, {0x7330, true},
                {0x7331, false}, {0x7346, false}, {0x67DF, true},  {0x7366, false}, {0x73A4, false},
                {0x73A5, true},  {0x73FF, true},  {0x7400, false}, {0x0000, false}};
  for (const auto& c : kCases) {
    EXPECT_EQ(DeviceIdRequiresSignature(c.id), c.signed_) << std::hex << c.id;
  }
}

TEST_F(ImageSignature, DirectorySearch) {
  const auto directory = FindDataTableDirectory(image_.data(), image_.size());
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->offset, kDirectory);
  EXPECT_EQ(directory->Length(), kDirectoryLength);
  EXPECT_EQ(FindDataTable(image_.data(), image_.size(), 56)->offset, kKeyTable);
  EXPECT_FALSE(FindDataTableEntry(image_.data(), image_.size(), 77));

  // An entry of size 0 is passed over by the table search, not by the entry search.
  Image image = image_;
  Put32(image, kEntry4, 56);
  Put32(image, kEntry4 + 4, 0);
  EXPECT_EQ(FindDataTableEntry(image.data(), image.size(), 56)->offset, 0u);
  EXPECT_EQ(FindDataTable(image.data(), image.size(), 56)->offset, kKeyTable);
  // The size alone decides: an empty entry that names data is passed over too.
  Put32(image, kEntry4 + 8, 0x40);
  EXPECT_EQ(FindDataTable(image.data(), image.size(), 56)->offset, kKeyTable);

  // Entries beyond the buffer are absent.
  EXPECT_FALSE(FindDataTableEntry(image_.data(), kEntry56 + 15, 56));
  EXPECT_FALSE(FindDataTableDirectory(image_.data(), kDirectory + 15));
  EXPECT_EQ(CheckLegacyBiosSize(image_.data(), image_.size()), kLegacySize);
}

}  // namespace
}  // namespace flashcmd
