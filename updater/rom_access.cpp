#include <string>

#include "updater/quillon.h"

namespace updater {

void Quillon::LoadRomAccessLibrary() {
  // By full path: the search order would take a library of that name from anywhere on it.
  romLibrary_ = host_.modules.Load(GetModuleDirectory() + kRomAccessLibrary);
  if (!romLibrary_) EndProgram("ERROR", "LoadLibrary is failed!");
  readRomByte_ = reinterpret_cast<ReadRomByteFn>(romLibrary_->Symbol("Read_VGA_Rom_Value_byte"));
  getBiosInfo_ = reinterpret_cast<GetBiosInfoFn>(romLibrary_->Symbol("Get_VGA_Bios_Infor"));
  mapRom_ = reinterpret_cast<MapRomFn>(romLibrary_->Symbol("VGAROMMappingForULPS"));
  // A library without all three can't read the card; nothing has been read from it yet.
  if (!readRomByte_ || !getBiosInfo_ || !mapRom_) EndProgram("ERROR", "LoadLibrary is failed!");
  mapRom_();
}

void Quillon::ReadPpidFromCardRom() {
  std::string text;
  bool startsWithP = false;
  for (uint32_t i = 0; i < kPpidReadMax; ++i) {
    int32_t value = readRomByte_(int32_t(kPpidOffset + i), 0);
    if (i == 0) startsWithP = value == 'P';
    if (value == 0x0D || value == 0x0A || value == 0) break;
    text.push_back(char(value));
  }
  if (startsWithP) cardPpid_ = text;
}

void Quillon::ReadCardPartNumber() {
  mapRom_();
  getBiosInfo_(vbiosInfo_.data());
  // The text must end inside the record and within a part number's length; anything else
  // counts as no part number.
  std::string number;
  bool terminated = false;
  for (size_t i = kInfoPartNumberOffset; i < vbiosInfo_.size(); ++i) {
    char c = char(vbiosInfo_[i]);
    if (c == '\0') {
      terminated = true;
      break;
    }
    if (i - kInfoPartNumberOffset >= kCardPartNumberMax) break;
    if (c != ' ') number.push_back(c);
  }
  cardPartNumber_ = terminated ? number : std::string();
}

}  // namespace updater
