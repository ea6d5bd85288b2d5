// The simulated boards the end-to-end runs give a real flasher load, and their chip is the
// card's ROM file that the ROM access library double reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sim/machine.h"

namespace {

namespace fs = std::filesystem;

fs::path Data(const char* name) {
  const char* dir = std::getenv("ROMFORGE_TEST_DATA");
  return fs::path(dir ? dir : "tests/updater/data") / name;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MachineFiles, TheBoardsLoadAndShowTheCardRomFile) {
  for (const char* name : {"updater_board.json", "updater_board_stuck_bit.json"}) {
    fs::path dir = fs::temp_directory_path() / (std::string("updater_machine_") + name);
    fs::create_directories(dir);
    fs::copy_file(Data(name), dir / "machine.json", fs::copy_options::overwrite_existing);
    std::string rom(0x20000, '\x5A');
    rom[0] = '\x55';
    rom[1] = '\xAA';
    std::ofstream(dir / "card.rom", std::ios::binary) << rom;
    {
      auto machine = sim::Machine::FromFile(dir / "machine.json");
      ASSERT_TRUE(machine) << name;
      machine->Flush();
    }
    EXPECT_EQ(ReadAll(dir / "card.rom"), rom) << name;
    fs::remove_all(dir);
  }
}

}  // namespace
