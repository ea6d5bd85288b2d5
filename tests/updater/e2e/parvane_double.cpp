// The board maker's ROM access library, answering from the simulated card's ROM "card.rom"
// beside it. The information record is 10,240 bytes; its part number at offset 260 is the
// NUL-terminated part-number line the ROM's text pointer (the word at 0x6E) points to (at most
// 300 bytes copied, so an over-long text reaches the record unterminated). Built without
// `Get_VGA_Bios_Infor` as the variant that lacks an export.
#include <cstdint>
#include <cstring>
#include <string>

#include "double_files.h"

namespace {

std::string Rom() {
  std::string rom;
  doubles::ReadWhole(doubles::FolderOf(reinterpret_cast<const void*>(&Rom)) + "card.rom", rom);
  return rom;
}

}  // namespace

extern "C" {

__declspec(dllexport) int32_t Read_VGA_Rom_Value_byte(int32_t offset, int32_t reserved) {
  static std::string rom = Rom();
  if (reserved != 0 || offset < 0 || size_t(offset) >= rom.size()) return 0xFF;
  return uint8_t(rom[size_t(offset)]);
}

#ifndef PARVANE_WITHOUT_INFO
__declspec(dllexport) int32_t Get_VGA_Bios_Infor(void* record) {
  std::string rom = Rom();
  auto* bytes = static_cast<uint8_t*>(record);
  std::memset(bytes, 0, 10240);
  size_t text = rom.size() > 0x6F ? uint8_t(rom[0x6E]) | size_t(uint8_t(rom[0x6F])) << 8 : 0;
  for (size_t i = 0; text && i < 300 && text + i < rom.size(); ++i) {
    bytes[260 + i] = uint8_t(rom[text + i]);
    if (rom[text + i] == '\0') break;
  }
  return 0;
}
#endif

__declspec(dllexport) int32_t VGAROMMappingForULPS() {
  return 0;
}
}
