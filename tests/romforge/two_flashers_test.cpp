// Two flashers on one machine at the same time: while the first one's run is under way, a
// second program refuses at once and never touches the ROM.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

// The ROM's own image with one byte of its body changed and the checksum made right again.
std::string ImageWith(const std::string& rom, char mark) {
  std::string image = rom.substr(0, size_t(uint8_t(rom[2])) * 512);
  image[0xC00] = mark;
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < image.size(); ++i) sum = uint8_t(sum + uint8_t(image[i]));
  image.back() = char(uint8_t(0 - sum));
  return image;
}

TEST(TwoFlashers, TheSecondRefusesWhileTheFirstRuns) {
  const fs::path program = runtest::Program();
  ASSERT_FALSE(program.empty()) << "ROMFORGE_PROGRAM is not set";
  const char* source = std::getenv("ROMFORGE_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const fs::path tmp = fs::temp_directory_path() / "romforge-two-flashers";
  runtest::RemoveTree(tmp);
  const fs::path machine = tmp / "machine";
  fs::create_directories(tmp / "first" / "work");
  fs::create_directories(tmp / "second" / "work");
  fs::copy(fs::path(source) / "tests" / "romforge" / "machines" / "demo", machine);
  const std::string rom = runtest::ReadText(machine / "board1-vbios.bin");
  const std::string first = ImageWith(rom, 0x11), second = ImageWith(rom, 0x22);
  runtest::WriteText(tmp / "first" / "work" / "new.rom", first);
  runtest::WriteText(tmp / "second" / "work" / "new.rom", second);

  // The first run waits inside its run, its hardware access open, until "go" exists.
  const fs::path go = tmp / "go";
  runtest::SetEnv("ROMFORGE_SIM_HOLD", go.string());
  runtest::RunResult a;
  std::thread firstRun([&] {
    a = runtest::Run(program, "-p 0 new.rom", tmp / "first" / "work", machine / "machine.json");
  });
  fs::path held = go;
  held += ".held";
  for (int i = 0; i < 6000 && !fs::exists(held); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  runtest::SetEnv("ROMFORGE_SIM_HOLD", "");
  const bool wasHeld = fs::exists(held);
  const runtest::RunResult b =
      runtest::Run(program, "-p 0 new.rom", tmp / "second" / "work", machine / "machine.json");
  runtest::WriteText(go, "");
  firstRun.join();
  ASSERT_TRUE(wasHeld) << "the first run never reached its hold";

  EXPECT_EQ(a.exitCode, 0) << a.out << a.err;
  EXPECT_NE(a.out.find("20000/20000h bytes verified"), std::string::npos) << a.out;
  EXPECT_EQ(b.exitCode, 1) << b.out << b.err;
  EXPECT_EQ(b.out, "");
  EXPECT_NE(b.err.find("romforge: cannot open the hardware access: another flasher has it open on "
                       "this machine; run this one again when that one has finished\n"),
            std::string::npos)
      << b.err;
  EXPECT_TRUE(runtest::ReadText(machine / "board1-vbios.bin").substr(0, first.size()) == first)
      << "the ROM holds the first run's image";
  runtest::RemoveTree(tmp);
}

}  // namespace
