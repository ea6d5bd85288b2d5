#include "support/road_fixture.h"

namespace updater_test {

std::string Path(const std::string& name) {
  return std::string(kDir) + name;
}

std::string ImageOfSize(size_t size, char seed) {
  std::string image(size, '\0');
  for (size_t i = 0; i < size; ++i) image[i] = char(seed + (i * 7) % 13);
  return image;
}

std::string CardRom(const std::string& ppidPlace) {
  std::string rom = ImageOfSize(0x20000, 'o');
  rom.replace(0x1FFC0, ppidPlace.size(), ppidPlace);
  return rom;
}

std::string GoodProgramOutput() {
  return "Old SSID: 1234\n20000/20000h bytes programmed\n20000/20000h bytes verified\n"
         "\nRestart System To Complete VBIOS Update.\n";
}

void RoadTest::SetUp() {
  ResetRomLibrary();
  ResetVdk();
  Vdk().adapters = {{0, 3, 8}};
  fake.modules.libraries["C:\\windows\\system32\\zuqvdkxx.dll"] = VdkSymbols();
  fake.modules.libraries[Path("Parvane.dll")] = RomLibrarySymbols();
  RomLibrary().rom = CardRom(std::string(kPpid) + "\r\n");
  RomLibrary().infoRecord = InfoRecordWithPartNumber(" ABC 12 3 ");
  fake.files.files[Path("PN.txt")] = "XYZ999\r\nABC123\r\n";
  fake.files.files[Path("ABC123.rom")] = ImageOfSize(0x20000);
  fake.processes.batches["FlashToolDriver.bat"] = [](MemFiles& files) {
    files.files[Path("VexaToolOutPut.txt")] +=
        "Device node created. Install is complete.\r\n"
        "Drivers updated successfully.\r\n";
    return std::string("C:\\Tools\\Update>devcon64.exe install ...\r\n");
  };
  SetFlasher(GoodProgramOutput(), true);
}

void RoadTest::SetFlasher(const std::string& programOutput, bool programs) {
  fake.processes.batches["ZuqFlash.bat"] = [this, programOutput, programs](MemFiles& files) {
    ++flasherRuns;
    std::string image = Path(partNumber + ".rom");
    if (programs && files.files.count(image)) chip = files.files[image];
    files.files[Path("ZuqFlash.txt")] += programOutput;
    return std::string("ROM Unlocked\r\nROM Locked\r\n");
  };
}

}  // namespace updater_test
