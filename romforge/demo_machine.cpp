#include "romforge/demo_machine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#if ROMFORGE_DEMO_MACHINE
#include <algorithm>
#include <iterator>

#include "crypto/rsa.h"
#include "crypto/sha256.h"
#include "image/image_builder.h"
#endif

namespace romforge {
#if ROMFORGE_DEMO_MACHINE
namespace {

using imagebuild::Bytes;

enum class Extra { kNone, kSerialBlocks, kSigned };

struct DemoBoard {
  const char* deviceId;
  std::uint16_t device;
  const char* engine;
  const char* part;
  std::size_t chipSize;
  const char* contents;
  const char* partNumber;
  const char* productName;
  std::uint16_t subsystemId;
  std::size_t idWordAt;  // where the subsystem IDs sit for the ID commands: 0x74 or 0x76
  Extra extra;
  bool writeProtect;  // the board ties the chip's WP# low
};

constexpr std::uint16_t kSubsystemVendor = 0x1002;

// Three generations with different ROM controllers and chip sizes, and a fourth board of the
// second one's family. The first carries the ISR and production serial-number blocks at the end
// of its ROM. The third belongs to a family whose images are signed, and its chip has the second
// status register with the quad-enable bit, which its ROM controller can use. The fourth ties
// its chip's WP# low, as boards do that keep the HDCP lock: once the status register's write
// disable is set, no status write clears it again, and with it the ROM stays as it is.
constexpr DemoBoard kBoards[] = {
    {"0x6810", 0x6810, "base", "W25X10", 0x20000, "board1-vbios.bin", "113-C6810100-101",
     "Vexa Demo Board 2GB", 0x0E3A, 0x74, Extra::kSerialBlocks, false},
    {"0x6985", 0x6985, "smn", "W25X20", 0x40000, "board2-vbios.bin", "113-D6985200-102",
     "Vexa Demo Board 4GB", 0x0B20, 0x76, Extra::kNone, false},
    {"0x6863", 0x6863, "pellam1", "GD25Q41B", 0x80000, "board3-vbios.bin", "113-E6863300-103",
     "Vexa Demo Board 8GB", 0x0C10, 0x74, Extra::kSigned, false},
    {"0x6940", 0x6940, "smn", "W25X20", 0x40000, "board4-vbios.bin", "113-D6940200-104",
     "Vexa Demo Board 4GB HDCP", 0x0B40, 0x74, Extra::kNone, true},
};

// The message the VBIOS shows at start-up, which is also the product name the texts give: its
// own line in the text block (CR LF, the message, CR LF), the message padded with blanks to a
// fixed width so that a new message can be written in its place. The width leaves the line,
// with its CR LF, one row of an 80-column text screen.
constexpr std::size_t kBootMessageWidth = 78;

// The signed image's layout: a legacy image of 8 KiB that holds the data-table directory, then
// the signature table (256 bytes, least significant byte first) and the key table (first word
// 1, the public exponent at +0x40, the modulus at +0x140, both least significant byte first).
constexpr std::size_t kSignedLegacy = 0x2000, kDirectory = 0x1000;
constexpr std::size_t kSignatureTable = 0x2000, kKeyTable = 0x2100, kKeyTableSize = 0x240;
constexpr std::uint32_t kLegacyId = 4, kSignatureId = 5, kKeyId = 56;

// The demo's own signing key, made for the demo machine and published with it: a signature
// under it shows that a demo image is intact, as the key inside the image does for any image;
// it proves nothing about who made an image. Big-endian hexadecimal.
constexpr const char* kDemoModulus =
    "caa435a0f8e20f2fa7ed2ff1236bc24b229b9ba2936aa58a9f49759519f2563c"
    "90804edeebe970da515ed63c6609a7685896c71e5e648d64d749ef6ddbcfcca9"
    "4e67a0d232fcc1fa0ff9ff9ebace07ae293985760a7627f9edbb211cb98e30b7"
    "1a26b5e183930ea2508526443b74c8e911f981c4947a3defa4daf50d0d6d44fe"
    "9254eeed75608f66ae9437fa3da0f71180ffdf1398724d817a60b84c838e9c4e"
    "71b83f37562ea4674ccc2ce8161a3a147eff86d36a1be0aa52e553f37eb10d3f"
    "a4ebfccc6068c411be347cff77231c40bef691df7777e9a6fb7145845554adae"
    "2e945c07b110f424cc37c369215d66751782dd32e394ae57de261c019852c795";
constexpr const char* kDemoPrivateExponent =
    "00480e85ded427864b169430bd20cb0c1f21682bbabc36f3103b83aeca04e5c9"
    "fd5dc65ab72b3c8e25a5fe78c215bf79931b2220e8f0afed35e2542b2cf1a380"
    "ee59ead8efa4d86ce4ab6c3e712adf8e3d1eedaaac19f7e9fe2e560f2b1f935b"
    "f009505d1b8ebe25c748da9a22641653ccad7f342ff3d92aa6e3ebfc335ed7fa"
    "1dc93bdb3a8be7c7227173aef3ddd56285cb88c83d93bb0e509058ddbe99cadf"
    "eb4e6e9174e5c5a66b6b56a1d25470cd457bacae70a5fc7d13b9231ded24a2f9"
    "42afbdee2cb0394a2915d75a89f51fe45163c205004362ec9de642d17e2edbf7"
    "e92dfbd747160716f4255351035c3196bcca584042ad4842198f5755cefbcde1";
constexpr std::uint32_t kDemoPublicExponent = 65537;

// A big-endian hexadecimal number as 256 bytes, least significant first.
Bytes LittleEndian256(const char* hex) {
  const std::string text(hex);
  Bytes out(256, 0);
  for (std::size_t i = 0; i < 256; ++i) {
    const std::size_t at = text.size() - 2 * (i + 1);
    out[i] = static_cast<std::uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16));
  }
  return out;
}

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("demo image: ") + what);
}

// RSASSA-PSS with SHA-256 and a 32-byte salt over the message's hash, as 256 bytes least
// significant first (the layout of the signature table).
Bytes SignPss(const std::uint8_t* hash, const Bytes& modulus, const Bytes& privateExponent) {
  constexpr std::size_t kEm = 256, kHash = 32, kSalt = 32, kDb = kEm - kHash - 1;
  std::uint8_t salt[kSalt];
  for (std::size_t i = 0; i < kSalt; ++i) salt[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
  std::uint8_t prefixed[8 + kHash + kSalt] = {};
  std::copy(hash, hash + kHash, prefixed + 8);
  std::copy(salt, salt + kSalt, prefixed + 8 + kHash);
  std::uint8_t h[kHash];
  Require(flashcmd::Sha256(prefixed, sizeof prefixed, h, sizeof h) == flashcmd::kCryptoOk, "hash");
  std::uint8_t db[kDb] = {};
  db[kDb - kSalt - 1] = 0x01;
  std::copy(salt, salt + kSalt, db + kDb - kSalt);
  std::uint8_t mask[kDb];
  Require(flashcmd::Mgf1Sha256(kHash, h, kHash, mask, kDb) == flashcmd::kCryptoOk, "mask");
  std::uint8_t em[kEm];
  for (std::size_t i = 0; i < kDb; ++i) em[i] = db[i] ^ mask[i];
  em[0] &= 0x7F;  // the modulus has 2048 bits, the encoded message 2047
  std::copy(h, h + kHash, em + kDb);
  em[kEm - 1] = 0xBC;
  // The private operation is the same modular power, with the private exponent.
  std::uint8_t emLe[kEm];
  std::reverse_copy(em, em + kEm, emLe);
  Bytes signature(kEm);
  Require(flashcmd::RsaPublicOp(privateExponent.data(), privateExponent.size(), modulus.data(),
                                modulus.size(), emLe, signature.data()) == flashcmd::kCryptoOk,
          "signature");
  return signature;
}

// The data-table directory (16-byte header with the entry count at +8, 16-byte entries of id,
// size and offset), the tables it names, and the signature over the legacy image followed by
// the directory.
void SignImage(Bytes& image) {
  const struct {
    std::uint32_t id, size, offset;
  } entries[] = {{kLegacyId, kSignedLegacy, 0},
                 {kSignatureId, 256, kSignatureTable},
                 {kKeyId, kKeyTableSize, kKeyTable}};
  const std::size_t directoryLength = 16 + 16 * std::size(entries);
  imagebuild::Put32(image, kDirectory + 8, std::size(entries));
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    const std::size_t at = kDirectory + 16 + 16 * i;
    imagebuild::Put32(image, at, entries[i].id);
    imagebuild::Put32(image, at + 4, entries[i].size);
    imagebuild::Put32(image, at + 8, entries[i].offset);
  }
  imagebuild::FixByteChecksum(image, kSignedLegacy);

  const Bytes modulus = LittleEndian256(kDemoModulus);
  imagebuild::Put32(image, kKeyTable, 1);
  imagebuild::Put32(image, kKeyTable + 0x40, kDemoPublicExponent);
  imagebuild::PutBytes(image, kKeyTable + 0x140, modulus);  // up to the table's end

  flashcmd::Sha256Context context;
  std::uint8_t hash[32];
  Require(
      flashcmd::Sha256Init(&context) == flashcmd::kCryptoOk &&
          flashcmd::Sha256Update(&context, image.data(), kSignedLegacy) == flashcmd::kCryptoOk &&
          flashcmd::Sha256Update(&context, image.data() + kDirectory, directoryLength) ==
              flashcmd::kCryptoOk &&
          flashcmd::Sha256Final(&context, hash, sizeof hash) == flashcmd::kCryptoOk,
      "hash");
  const Bytes signature = SignPss(hash, modulus, LittleEndian256(kDemoPrivateExponent));
  imagebuild::PutBytes(image, kSignatureTable, signature);
}

// A serial-number block: the signature, two zero-padded numbers, the checksum byte at 13
// making the block's bytes sum to 0, the signature again.
Bytes SerialBlock(const char* signature, std::size_t length, std::uint32_t first,
                  std::uint32_t second) {
  Bytes block(length, 0);
  const std::string sig(signature);
  imagebuild::PutString(block, 0, sig);
  imagebuild::Put32(block, 4, first);
  imagebuild::Put32(block, 8, second);
  imagebuild::PutString(block, 14, sig);
  std::uint8_t sum = 0;
  for (std::uint8_t b : block) sum = static_cast<std::uint8_t>(sum + b);
  block[13] = static_cast<std::uint8_t>(-sum);
  return block;
}

// The chip's whole contents: the VBIOS image, erased bytes up to the chip's size and, on the
// first board, the serial-number blocks that count back from the end of the ROM.
Bytes DemoContents(const DemoBoard& b) {
  imagebuild::LegacyImage layout;
  layout.pci.deviceId = b.device;
  layout.subsystemVendorId = kSubsystemVendor;
  layout.subsystemId = b.subsystemId;
  if (b.extra == Extra::kSigned) {
    layout.blocks = kSignedLegacy / 512;
    layout.headerRevision = 2;
    layout.dataTableDirectory = kDirectory;
  }
  imagebuild::KelpTexts texts;
  // The part number in its field of 20 bytes, blank-padded with one terminator, as real
  // images hold it and as the part-number change writes it back.
  texts.partNumberLine = b.partNumber;
  texts.partNumberLine.resize(19, ' ');
  std::string message = b.productName;
  message.resize(kBootMessageWidth, ' ');
  texts.block[3] = "\r\n" + message + "\r\n";
  imagebuild::AddKelpTexts(layout, texts);
  Bytes image = imagebuild::BuildLegacyImage(layout);
  // The IDs where the ID commands look for them, as the board's own (subsystem vendor ID low).
  imagebuild::Put32(image, b.idWordAt, std::uint32_t{b.subsystemId} << 16 | kSubsystemVendor);
  imagebuild::FixByteChecksum(image, image.size());
  if (b.extra == Extra::kSigned) SignImage(image);
  Require(image.size() <= b.chipSize, "larger than its chip");
  image.resize(b.chipSize, 0xFF);
  if (b.extra == Extra::kSerialBlocks) {
    imagebuild::PutBytes(image, b.chipSize - 20, SerialBlock("ISR", 20, 1234, 56));
    imagebuild::PutBytes(image, b.chipSize - 36, SerialBlock("SN", 16, 202401, 4711));
  }
  return image;
}

// What the dialog program sees of the desktop: one display device per board at its place on
// the bus (the boards take buses 1, 2, 3 in order), so that each row carries the board's
// name; the system's own file dialogs, so that Load Image and Save work on files the user picks.
std::string DesktopJson() {
  std::string displays;
  int n = 0;
  for (const DemoBoard& b : kBoards) {
    ++n;
    std::string name = b.productName;
    name.erase(0, name.find_first_not_of(' '));
    char id[64], key[160], pci[96];
    std::snprintf(id, sizeof id, R"(PCI\\VEN_1002&DEV_%04X&SUBSYS_%04X1002&REV_00)", b.device,
                  unsigned(b.subsystemId));
    std::snprintf(key, sizeof key,
                  R"(\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\)"
                  R"({7A1E5C20-%04X-4D3B-9E21-5B0C4F8A00%02d}\\0000)",
                  b.device, n);
    std::snprintf(pci, sizeof pci,
                  R"({"instance": "4&%xa&0&0008", "location": "PCI bus %d, device 0, function 0"})",
                  n, n);
    if (!displays.empty()) displays += ",\n      ";
    displays += R"({"string": ")" + name + R"(", "flags": )" + (n == 1 ? "5" : "1") +
                R"(, "id": ")" + id + R"(", "key": ")" + key + R"(", "pci": )" + pci + "}";
  }
  return R"(  "desktop": {
    "screen": {"width": 1280, "height": 1024},
    "power": [{"ac_line": 1, "battery_flag": 128, "battery_percent": 255}],
    "memory": {"memory_load": 37, "total_physical": "0x400000000", "available_physical": "0x280000000"},
    "cpu": {"vendor": "VexaDemoCore", "brand": "Vexa Demo 6-Core Processor 3.60GHz"},
    "display_devices": [
      )" +
         displays +
         R"(
    ],
    "file_dialogs": "system"
  }
)";
}

std::string MachineJson() {
  std::string devices;
  for (const DemoBoard& b : kBoards) {
    if (!devices.empty()) devices += ",\n    ";
    devices += std::string(R"({"kind": "gpu", "device_id": ")") + b.deviceId +
               R"(", "subsystem_vendor": "0x1002", "subsystem_id": ")" +
               std::to_string(b.subsystemId) + R"(", "spi": {"engine": ")" + b.engine +
               R"(", "chip": {"part": ")" + b.part + R"(", "contents": ")" + b.contents +
               (b.writeProtect ? R"(", "write_protect": true)" : "\"") +
               R"(}}, "smu": {}, "gfx_off": false, "shader_arrays": []})";
  }
  return "{\n  \"devices\": [\n    " + devices + "\n  ],\n" + DesktopJson() + "}\n";
}

void WriteFile(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace
#endif

std::filesystem::path DemoDirectory() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return std::filesystem::path(state) / "romforge";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "state" / "romforge";
  return {};
}

std::filesystem::path EnsureDemoMachine(const std::filesystem::path& directory) {
  const std::filesystem::path file = directory / "machine.json";
  if (std::filesystem::exists(file)) return file;
#if !ROMFORGE_DEMO_MACHINE
  throw std::runtime_error("this build has no demo machine");
#else
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) throw std::runtime_error("cannot create " + directory.string() + ": " + ec.message());
  for (const DemoBoard& b : kBoards) {
    const Bytes contents = DemoContents(b);
    WriteFile(directory / b.contents, contents.data(), contents.size());
  }
  // The description last: a folder with it is complete.
  const std::string json = MachineJson();
  WriteFile(file, json.data(), json.size());
  return file;
#endif
}

SimulatedPc LoadSimulatedPc(std::string& error, bool allowDemo) {
  SimulatedPc pc;
  std::filesystem::path demo;
  try {
    if (const char* named = std::getenv("ROMFORGE_MACHINE"); named && *named) {
      pc.description = named;
    } else if (allowDemo) {
      const std::filesystem::path dir = DemoDirectory();
      if (dir.empty()) {
        error = "neither ROMFORGE_MACHINE, XDG_STATE_HOME nor HOME is set";
        return pc;
      }
      demo = dir;
      pc.description = EnsureDemoMachine(dir);
    } else {
      error = "ROMFORGE_MACHINE is not set";
      return pc;
    }
    pc.machine = sim::Machine::FromFile(pc.description);
  } catch (const std::exception& e) {
    error = e.what();
    // The demo folder is ours: one that no longer loads (edited by hand, cut short) is made
    // anew once it is gone.
    if (!demo.empty())
      error += "\n  delete the folder " + demo.string() +
               " to have the demo machine made again (what its chips hold is lost)";
    pc.machine.reset();
  }
  return pc;
}

}  // namespace romforge
