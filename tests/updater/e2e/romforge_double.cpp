// Stand-in for the command-line flasher with its lines for the three batch commands. The
// simulated card's ROM is "card.rom" in the current folder (the ROM access library double reads
// the same file). "romforge.ctl" there may hold "stuck <hex offset>": that byte's bit 0 stays
// set when programmed, and the run prints the verify count and success line an older flasher
// printed after such a verify. Every command line goes to "romforge.log".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "double_files.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
  doubles::WriteWhole("romforge.log", line + "\n", "ab");
  std::string command = argc > 1 ? argv[1] : "";
  if ((command == "-unlockrom" || command == "-lockrom") && argc == 3) {
    std::printf(command == "-unlockrom" ? "ROM Unlocked\n" : "ROM Locked\n");
    return 0;
  }
  if (command != "-p" || argc < 4) {
    std::printf("Format: romforge \n");
    return 1;
  }
  std::string image;
  if (!doubles::ReadWhole(argv[3], image)) {
    std::printf("ERROR: Cannot open file %s\n\n   ERROR: 0FL01\n", argv[3]);
    return 1;
  }
  std::string control;
  doubles::ReadWhole("romforge.ctl", control);
  std::string stuck = doubles::Setting(control, "stuck");
  std::string chip = image;
  size_t verified = image.size();
  if (!stuck.empty()) {
    size_t at = std::strtoul(stuck.c_str(), nullptr, 16);
    if (at < chip.size() && !(chip[at] & 1)) {
      chip[at] = char(chip[at] | 1);
      verified = at;
    }
  }
  doubles::WriteWhole("card.rom", chip);
  std::printf("%zX/%zXh bytes programmed\n", image.size(), image.size());
  std::printf("%zX/%zXh bytes verified\n", verified, image.size());
  std::printf("\nRestart System To Complete VBIOS Update.\n");
  return 0;
}
