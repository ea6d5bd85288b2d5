#include <string>

#include "updater/batch_texts.h"
#include "updater/quillon.h"

namespace updater {
namespace {

constexpr char kListFile[] = "PN.txt";
constexpr uint64_t kListReadMax = 64 * 1024;
// The flasher programs no image file larger than this; a larger one is never read in whole.
constexpr uint64_t kImageReadMax = 0x100000;
// Kept beside the image while a stamped copy stands in its place.
constexpr char kPristineSuffix[] = ".pristine";

}  // namespace

std::array<std::string, kPartNumberEntries> ParsePartNumberList(const std::string& raw) {
  std::array<std::string, kPartNumberEntries> list;
  std::string bytes;
  size_t start = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  // A text stream: CR LF reads as LF.
  for (size_t i = start; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    bytes.push_back(raw[i]);
  }
  size_t pos = 0;
  for (int entry = 1; entry < kPartNumberEntries; ++entry) {
    std::string& line = list[size_t(entry)];
    for (;;) {
      if (pos >= bytes.size()) return list;  // end of file ends the list
      if (bytes[pos] == '\n') {
        ++pos;
        break;
      }
      if (line.size() == kPartNumberLineMax) return list;  // an over-long line ends it too
      line.push_back(bytes[pos++]);
    }
  }
  return list;
}

bool IsStampablePpid(const std::string& ppid) {
  if (ppid.empty() || ppid.size() > kPpidStampMax) return false;
  for (char c : ppid) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::string StampedImage(std::string image, const std::string& ppid) {
  std::string stamp = ppid + std::string("\r\n\0", 3);
  if (image.size() < kPpidOffset + stamp.size()) image.resize(kPpidOffset + stamp.size(), '\0');
  image.replace(kPpidOffset, stamp.size(), stamp);
  return image;
}

void Quillon::LoadPartNumberList() {
  auto bytes = host_.files.Read(GetModuleDirectory() + kListFile, 0, kListReadMax);
  if (!bytes) return;
  list_ = ParsePartNumberList(*bytes);
}

void Quillon::MakeRomFileName() {
  romFileName_ = cardPartNumber_ + ".rom";
}

bool Quillon::IsPartNumberListed() const {
  if (cardPartNumber_.empty()) return false;
  for (const std::string& entry : list_) {
    if (entry == cardPartNumber_) return true;
  }
  return false;
}

// The shipped image stays as it came: the stamp goes into a copy that takes the image's name
// only while the flasher runs, so the next board never gets this board's PPID.
void Quillon::StampPpidIntoRom() {
  // A PPID that would run past the 128 KiB mark or isn't plain text can't go into the image;
  // flashing without it would lose the board's PPID, so the run ends here untouched.
  if (!IsStampablePpid(cardPpid_)) EndProgram("ERROR", "Please pack a VBIOS of more than 128K");
  std::string path = GetModuleDirectory() + romFileName_;
  std::string pristinePath = path + kPristineSuffix;
  bool havePristine = host_.files.Size(pristinePath).has_value();
  const std::string& source = havePristine ? pristinePath : path;
  auto size = host_.files.Size(source);
  if (!size || *size < kPpidOffset || *size > kImageReadMax)
    EndProgram("ERROR", "Please pack a VBIOS of more than 128K");
  auto image = host_.files.Read(source, 0, *size);
  if (!image || image->size() != *size)
    EndProgram("ERROR", "Please pack a VBIOS of more than 128K");
  if (!havePristine && !host_.files.Write(pristinePath, *image))
    EndProgram("ERROR", " Flash Bios Error,Please Reflash!!");
  stamped_ = true;
  if (!host_.files.Write(path, StampedImage(*image, cardPpid_)))
    EndProgram("ERROR", " Flash Bios Error,Please Reflash!!");
}

void Quillon::RestorePristineImage() {
  if (!IsBatchSafePartNumber(cardPartNumber_)) return;
  std::string path = GetModuleDirectory() + romFileName_;
  std::string pristinePath = path + kPristineSuffix;
  auto size = host_.files.Size(pristinePath);
  if (!size || *size > kImageReadMax) return;
  auto image = host_.files.Read(pristinePath, 0, *size);
  // Should the image not go back, the pristine copy stays for the next run to stamp from.
  if (image && image->size() == *size && host_.files.Write(path, *image))
    host_.files.Remove(pristinePath);
  stamped_ = false;
}

void Quillon::ExitSystem() {
  host_.power.ForcedRestart();
}

}  // namespace updater
