// What the adapter scan takes from untrusted ROM contents: the chip-firmware header walk of
// class 6 ROMs and the record's text fields, both from exactly the bytes read.
#include <cstddef>
#include <cstdint>

#include "adapter/flash_cmd.h"
#include "fuzz/quiet.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::QuietByDefault(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t romSize = 0;
  char partNumber[64];
  flashcmd::WalkFirmwareHeader(data, size, romSize, partNumber, sizeof partNumber);

  flashcmd::AdapterRecord record;
  ImageParseState state;
  flashcmd::FillRecordTexts(record, state, data, size);
  return 0;
}
