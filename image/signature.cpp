#include "image/signature.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include "crypto/rsa.h"
#include "crypto/sha256.h"
#include "image/chain.h"
#include "image/data_table_directory.h"
#include "image/info.h"

namespace flashcmd {
namespace {

struct DeviceRange {
  std::uint16_t first, last;
};

constexpr DeviceRange kSignedDevices[] = {
    {0x6860, 0x687F}, {0x69A0, 0x69BF}, {0x66A0, 0x66BF}, {0x7310, 0x731F}, {0x7330, 0x7330},
    {0x7340, 0x7345}, {0x7347, 0x734F}, {0x67DF, 0x67DF}, {0x7360, 0x7365}, {0x7367, 0x736F},
    {0x7380, 0x739F}, {0x73A0, 0x73A3}, {0x73A5, 0x73BF}, {0x73C0, 0x73DF}, {0x73E0, 0x73FF},
};

constexpr std::uint64_t kPciDataPointer = 0x18;
constexpr std::uint64_t kPciDeviceId = 6;
constexpr std::uint64_t kRomHeaderPointer = 0x48;
constexpr std::uint64_t kRomHeaderBytes = 0x28;  // up to and with the directory pointer
constexpr std::uint64_t kSignatureBytes = 256;
constexpr std::uint64_t kKeyExponentAt = 0x40;
constexpr std::uint64_t kKeyExponentBytes = 4;
constexpr std::uint64_t kKeyModulusAt = 0x140;

// A usable key table: its first word is readable and not 0.
std::optional<DataTableEntry> KeyTable(const std::uint8_t* image, std::uint64_t length,
                                       std::uint32_t id) {
  auto table = FindDataTable(image, length, id);
  if (!table || ImageU32(image, length, table->offset) == 0) return std::nullopt;
  return table;
}

bool CheckSignedImage(const std::uint8_t* image, std::uint64_t length) {
  const auto directory = FindDataTableDirectory(image, length);
  if (!directory) return false;  // declared but outside the buffer: a cut or damaged image

  const std::uint64_t legacySize = CheckLegacyBiosSize(image, length);
  if (legacySize == 0 || legacySize > length) return false;

  // Signed data: the legacy image followed by the directory's bytes, hashed in two pieces
  // instead of copied. Only a directory that ends inside the legacy image gives signed data.
  const std::uint64_t directoryEnd = directory->offset + directory->Length();
  if (directoryEnd >= legacySize) return false;

  const auto signatureTable = FindDataTable(image, length, kDataTableSignature);
  if (!signatureTable || signatureTable->offset == 0 ||
      !ImageHas(length, signatureTable->offset, kSignatureBytes) ||
      ImageU32(image, length, signatureTable->offset) == 0) {
    return false;
  }
  // Stored least significant byte first; the verifier takes the big-endian octet string.
  std::uint8_t signature[kSignatureBytes];
  const std::uint8_t* stored = image + signatureTable->offset;
  std::reverse_copy(stored, stored + kSignatureBytes, signature);

  Sha256Context context;
  std::uint8_t digest[kSha256DigestSize];
  if (Sha256Init(&context) != kCryptoOk ||
      Sha256Update(&context, image, static_cast<std::size_t>(legacySize)) != kCryptoOk ||
      Sha256Update(&context, image + directory->offset,
                   static_cast<std::size_t>(directory->Length())) != kCryptoOk ||
      Sha256Final(&context, digest, sizeof digest) != kCryptoOk) {
    return false;
  }

  auto key = KeyTable(image, length, kDataTablePublicKey);
  if (!key) key = FindDataTable(image, length, kDataTablePublicKeyFallback);
  const std::uint8_t* modulus = nullptr;
  const std::uint8_t* exponent = nullptr;
  if (key && ImageHas(length, key->offset, kKeyModulusAt + kRsaModulusBytes)) {
    modulus = image + key->offset + kKeyModulusAt;
    exponent = image + key->offset + kKeyExponentAt;
  }
  return RsaPssVerify(digest, sizeof digest, modulus, kRsaModulusBytes, exponent, kKeyExponentBytes,
                      signature) == kCryptoOk;
}

// Whether the image holds the device ID its PCI data structure names. An option ROM that does
// not is cut or damaged, not an image of an older device.
bool DeviceIdInside(const std::uint8_t* image, std::uint64_t length) {
  if (!ImageHas(length, kPciDataPointer, 2)) return false;
  return ImageHas(length, std::uint64_t{ImageU16(image, length, kPciDataPointer)} + kPciDeviceId,
                  2);
}

// Whether the image holds its ROM header as far as the directory pointer. Without it the image
// cannot say whether it has a directory.
bool RomHeaderInside(const std::uint8_t* image, std::uint64_t length) {
  if (!ImageHas(length, kRomHeaderPointer, 2)) return false;
  return ImageHas(length, ImageU16(image, length, kRomHeaderPointer), kRomHeaderBytes);
}

}  // namespace

bool DeviceIdRequiresSignature(std::uint16_t deviceId) {
  return std::any_of(
      std::begin(kSignedDevices), std::end(kSignedDevices),
      [deviceId](const DeviceRange& r) { return deviceId >= r.first && deviceId <= r.last; });
}

std::uint64_t CheckLegacyBiosSize(const std::uint8_t* image, std::uint64_t length) {
  if (image == nullptr || length < 3) return 0;
  const std::uint64_t size = std::uint64_t{image[2]} * 512;
  // An image too short for its own PCI data structure has no size to compare.
  if (!ImageHas(length, kPciDataPointer, 2)) return 0;
  const std::uint64_t pci = ImageU16(image, length, kPciDataPointer);
  if (!ImageHas(length, pci + 0x10, 2)) return 0;
  if (std::uint64_t{ImageU16(image, length, pci + 0x10)} * 512 != size) {
    std::fputs(
        "Legacy Bios size from offset 2 is different than the one from Pci header. We follow the "
        "Bios size from offset 2.\n",
        stderr);
  }
  const auto entry = FindDataTableEntry(image, length, kDataTableLegacyImage);
  if (!entry) return 0;
  if (entry->size == size) return size;
  std::fputs("Legacy Bios size from offset 2 is different than the one from PSP!!!\n", stderr);
  return 0;
}

SignatureVerdict EvaluateImageSignature(const std::uint8_t* image, std::uint64_t length,
                                        bool consultDeviceRanges) {
  if (consultDeviceRanges) {
    const auto size = static_cast<std::size_t>(length);
    if (IsOptionRom(image, size) && !DeviceIdInside(image, length)) return SignatureVerdict::kFail;
    if (!DeviceIdRequiresSignature(static_cast<std::uint16_t>(ImageDeviceId(image, size)))) {
      return SignatureVerdict::kOlderAsic;
    }
  }
  if (!RomHeaderInside(image, length)) return SignatureVerdict::kFail;
  if (!DataTableDirectoryDeclared(image, length)) return SignatureVerdict::kNoDirectory;
  return CheckSignedImage(image, length) ? SignatureVerdict::kPass : SignatureVerdict::kFail;
}

int VerifyImageSignature(const std::uint8_t* image, std::uint64_t length, TextSink& out) {
  switch (EvaluateImageSignature(image, length)) {
    case SignatureVerdict::kOlderAsic:
      out.Append("The result of RSA signature verify is PASS. Older ASIC.\n");
      return kSignaturePassed;
    case SignatureVerdict::kNoDirectory:
      out.Append("The result of RSA signature verify is Passed(DirTbl). \n");
      return kSignaturePassed;
    case SignatureVerdict::kPass:
      out.Append("The result of RSA signature verify is PASS.\n");
      return kSignaturePassed;
    case SignatureVerdict::kFail:
      break;
  }
  out.Append("The result of RSA signature verify is FAILED.\n");
  return kSignatureFailed;
}

int VerifyImageSignature(const std::uint8_t* image, std::uint64_t length) {
  struct StdoutLines : TextSink {
    void Append(const char* text) override { std::fputs(text, stdout); }
  } out;
  return VerifyImageSignature(image, length, out);
}

}  // namespace flashcmd
