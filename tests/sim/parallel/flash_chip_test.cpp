// The parallel flash model against datasheet behaviour, with sequences a flasher would not
// send: broken and single-cycle commands, writes while busy, page loads that time out or
// stray into another page, and the board wiring and machine-file keys around it.
#include "sim/parallel/flash_chip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "sim/board/gpu_board.h"
#include "sim/json_util.h"
#include "sim/machine.h"
#include "sim/parallel/json.h"
#include "sim/parallel/rom_socket.h"

namespace sim {
namespace {

constexpr uint64_t kUs = 1000, kMs = 1000000;

// A chip on a bench: a hand-moved clock and the JEDEC cycles.
struct Bench {
  explicit Bench(ParallelFlashPart part = {}) : chip(part, [this] { return now; }) {}

  void Unlock() {
    chip.Write(0x5555, 0xAA);
    chip.Write(0x2AAA, 0x55);
  }
  void Cmd(uint8_t c) {
    Unlock();
    chip.Write(0x5555, c);
  }
  void ChipErase() {
    Cmd(0x80);
    Cmd(0x10);
  }

  uint64_t now = 0;
  ParallelFlashChip chip;
};

ParallelFlashPart PagePart() {
  ParallelFlashPart p;
  p.maker = 0x1F;
  p.device = 0x5D;
  p.size = 0x10000;
  p.pageSize = 128;
  return p;
}

TEST(ParallelFlashChip, IdModeDecodesA14ToA0AndA0Only) {
  Bench b;
  b.chip.Contents()[0] = 0x12;
  // The unlock and the command at addresses whose lines above A14 are set still count.
  b.chip.Write(0x1D555, 0xAA);
  b.chip.Write(0x0AAAA, 0x55);
  b.chip.Write(0x15555, 0x90);
  ASSERT_TRUE(b.chip.InIdMode());
  EXPECT_EQ(b.chip.Read(0x0), 0xBF);
  EXPECT_EQ(b.chip.Read(0x1), 0xB5);
  EXPECT_EQ(b.chip.Read(0x302), 0xBF);
  // A single F0 cycle anywhere leaves ID mode.
  b.chip.Write(0x1234, 0xF0);
  EXPECT_FALSE(b.chip.InIdMode());
  EXPECT_EQ(b.chip.Read(0), 0x12);
}

TEST(ParallelFlashChip, BrokenSequencesAndPlainWritesChangeNothing) {
  Bench b;
  b.chip.Write(0x100, 0x00);  // no command at all
  b.chip.Write(0x5555, 0xAA);
  b.chip.Write(0x2AAB, 0x55);  // wrong second address
  b.chip.Write(0x5555, 0xA0);
  b.chip.Write(0x100, 0x00);
  b.Unlock();
  b.chip.Write(0x5554, 0xA0);  // command at the wrong address
  b.chip.Write(0x100, 0x00);
  b.Cmd(0x80);
  b.Cmd(0x30);  // a sector erase this part does not have
  EXPECT_EQ(b.chip.Read(0x100), 0xFF);
  EXPECT_EQ(b.chip.Stats().bytePrograms, 0u);
  EXPECT_EQ(b.chip.Stats().chipErases, 0u);
  EXPECT_FALSE(b.chip.Busy());
}

TEST(ParallelFlashChip, ByteProgramClearsBitsAndAnswersStatusWhileBusy) {
  Bench b;
  b.chip.Contents()[0x40] = 0xF0;
  b.Cmd(0xA0);
  b.chip.Write(0x40, 0x0F);
  ASSERT_TRUE(b.chip.Busy());
  // DQ7 is the complement of bit 7 of the byte being written, DQ6 toggles per read.
  const uint8_t s1 = b.chip.Read(0x40), s2 = b.chip.Read(0x40), s3 = b.chip.Read(0x9999);
  EXPECT_EQ(s1 & 0x80, 0x80);
  EXPECT_NE(s1 & 0x40, s2 & 0x40);
  EXPECT_EQ(s1 & 0x40, s3 & 0x40);
  // A program cycle while busy is ignored.
  b.Cmd(0xA0);
  b.chip.Write(0x41, 0x00);
  EXPECT_EQ(b.chip.Stats().ignoredWrites, 4u);
  b.now += 20 * kUs;
  EXPECT_EQ(b.chip.Read(0x40), 0x00) << "programming only clears bits";
  EXPECT_EQ(b.chip.Read(0x41), 0xFF);
}

TEST(ParallelFlashChip, ChipEraseIsBusyInVirtualTimeAndAnswersNoId) {
  Bench b;
  std::fill(b.chip.Contents().begin(), b.chip.Contents().end(), uint8_t(0x00));
  b.ChipErase();
  b.now += 50 * kMs;
  b.Cmd(0x90);  // ignored while busy
  EXPECT_FALSE(b.chip.InIdMode());
  EXPECT_EQ(b.chip.Read(0) & 0x80, 0) << "DQ7 low during an erase";
  EXPECT_NE(b.chip.Read(1), 0xB5);
  b.now += 50 * kMs;
  EXPECT_EQ(b.chip.Read(0x1FFFF), 0xFF);
  EXPECT_EQ(b.chip.Stats().chipErases, 1u);

  Bench stuck;
  stuck.chip.Faults().eraseNeverEnds = true;
  stuck.ChipErase();
  stuck.now += 3600000 * kMs;
  EXPECT_TRUE(stuck.chip.Busy());
}

TEST(ParallelFlashChip, PageLoadsCommitWhenFullAtTheFirstReadOrAfterTheLoadWindow) {
  Bench b(PagePart());
  std::fill(b.chip.Contents().begin(), b.chip.Contents().end(), uint8_t(0x00));
  // Three bytes, the third aimed at another page: it lands in the page of the first. Then the
  // load window runs out; the page is erased and written whole.
  b.Cmd(0xA0);
  b.chip.Write(0x205, 0x11);
  b.now += 100 * kUs;
  b.chip.Write(0x206, 0xF7);
  b.now += 100 * kUs;
  b.chip.Write(0x907, 0x33);
  b.now += 151 * kUs;
  ASSERT_TRUE(b.chip.Busy());
  b.now += 10 * kMs;
  EXPECT_EQ(b.chip.Read(0x205), 0x11);
  EXPECT_EQ(b.chip.Read(0x206), 0xF7) << "a page write also sets bits";
  EXPECT_EQ(b.chip.Read(0x207), 0x33);
  EXPECT_EQ(b.chip.Read(0x200), 0xFF) << "bytes not loaded are erased";
  EXPECT_EQ(b.chip.Read(0x907), 0x00);
  EXPECT_EQ(b.chip.Read(0x280), 0x00) << "the next page is untouched";

  // A read ends the load at once and answers status.
  b.Cmd(0xA0);
  b.chip.Write(0x300, 0x80);
  EXPECT_EQ(b.chip.Read(0x300) & 0x80, 0);
  EXPECT_EQ(b.chip.Stats().pageWrites, 2u);
  b.now += 10 * kMs;

  // A full page starts at its last byte.
  b.Cmd(0xA0);
  for (uint32_t i = 0; i < 128; ++i) b.chip.Write(0x400 + i, uint8_t(i));
  EXPECT_TRUE(b.chip.Busy());
  EXPECT_EQ(b.chip.Stats().pageWrites, 3u);
  b.now += 10 * kMs;
  EXPECT_EQ(b.chip.Read(0x47F), 0x7F);
}

TEST(ParallelFlashChip, StuckBitsAndWrongId) {
  Bench b;
  b.chip.Faults().stuckBits.push_back({0x10, 0x81, true});
  b.chip.Faults().wrongId = std::array<uint8_t, 2>{0x12, 0x34};
  b.chip.Contents()[0x10] = 0x00;
  EXPECT_EQ(b.chip.Read(0x10), 0x81);
  b.Cmd(0x90);
  EXPECT_EQ(b.chip.Read(0), 0x12);
  EXPECT_EQ(b.chip.Read(1), 0x34);
}

TEST(ParallelWiring, SwizzledLinesArePermutationsAndCommandsMustBeEncoded) {
  const ParallelWiring w = ParallelWiring::Swizzled();
  ASSERT_TRUE(w.Valid());
  EXPECT_FALSE(w.IsStraight());
  std::set<uint32_t> seen;
  for (uint32_t a = 0; a < 0x10000; ++a) seen.insert(w.ChipAddress(a));
  EXPECT_EQ(seen.size(), 0x10000u);
  EXPECT_EQ(w.ChipAddress(0x400), 1u);
  EXPECT_EQ(w.ChipAddress(0x30000), 0x30000u) << "lines from A16 on go straight";
  for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(w.ToWindow(w.ToChip(uint8_t(v))), v);

  ParallelRomSocket socket(std::make_unique<ParallelFlashChip>(ParallelFlashPart{}), w);
  // The plain sequence arrives permuted: no command.
  socket.WindowWrite(0x5555, 1, 0xAA);
  socket.WindowWrite(0x2AAA, 1, 0x55);
  socket.WindowWrite(0x5555, 1, 0x90);
  EXPECT_FALSE(socket.Chip().InIdMode());
  // Put on the chip's own lines, it is one, and the ID comes back permuted.
  auto windowAddress = [&](uint32_t chip) {
    for (uint32_t a = 0; a < 0x10000; ++a)
      if (w.ChipAddress(a) == chip) return a;
    return 0xFFFFFFFFu;
  };
  auto cmd = [&](uint32_t at, uint8_t v) {
    socket.WindowWrite(windowAddress(at), 1, w.ToWindow(v));
  };
  cmd(0x5555, 0xAA);
  cmd(0x2AAA, 0x55);
  cmd(0x5555, 0x90);
  ASSERT_TRUE(socket.Chip().InIdMode());
  EXPECT_EQ(socket.WindowRead(windowAddress(1), 1), w.ToWindow(0xB5));
  EXPECT_NE(w.ToWindow(0xB5), 0xB5);
  // Image bytes read back through the window as written, whatever the chip stores.
  cmd(0x5555, 0xF0);
  socket.Chip().Contents()[w.ChipAddress(0x1234)] = w.ToChip(0x5A);
  EXPECT_EQ(socket.WindowRead(0x1234, 1), 0x5Au);
}

std::filesystem::path Data(const char* name) {
  const char* dir = std::getenv("ROMFORGE_TEST_DATA");
  return std::filesystem::path(dir ? dir : "tests/sim/data") / name;
}

TEST(ParallelMachineFile, ExampleBoardAndRefusedKeys) {
  auto m = Machine::FromFile(Data("parallel_board.json"));
  auto* board = m->FunctionAs<GpuBoard>({1, 0, 0});
  ASSERT_NE(board, nullptr);
  ASSERT_NE(board->ParallelChip(), nullptr);
  const ParallelFlashChip& chip = *board->ParallelChip();
  EXPECT_EQ(chip.Part().maker, 0xBF);
  EXPECT_EQ(chip.Part().device, 0xB4);
  EXPECT_EQ(chip.Part().size, 0x10000u);
  EXPECT_EQ(chip.Part().chipEraseNs, 70000000u);
  EXPECT_FALSE(board->ParallelRom()->Wiring().IsStraight());
  EXPECT_EQ(board->BarSize(kRomBar), 0x10000u);

  const std::string good = R"({"id": [31, 220], "size": "0x8000")";
  const char* bad[] = {
      R"({"chip": {"id": [1, 2], "size": 4096, "speed": 1}})",
      R"({"chip": {"id": [1], "size": 4096}})",
      R"({"chip": {"id": [1, 2], "size": 3000}})",
      R"({"chip": {"id": [1, 2], "size": 4096, "page_size": 100}})",
      R"({"chip": {"id": [1, 2], "size": 4096}, "wiring": "crossed"})",
      R"({"chip": {"id": [1, 2], "size": 4096}, "wiring": {"data": [0, 0, 2, 3, 4, 5, 6, 7]}})",
      R"({"chip": {"id": [1, 2], "size": 4096, "faults": {"stuck_bits": [{"address": 4096}]}}})",
  };
  for (const char* p : bad) {
    SCOPED_TRACE(p);
    EXPECT_THROW(ParallelRomFromJson(nlohmann::json::parse(p), ".", {}), MachineError);
  }
  auto dir = std::filesystem::temp_directory_path();
  EXPECT_THROW(
      Machine::FromJson(R"({"devices": [{"kind": "gpu", "parallel": {"chip": )" + good +
                            R"(}}, "spi": {"engine": "base", "chip": {"part": "W25X10"}}}]})",
                        dir),
      MachineError);
  EXPECT_THROW(Machine::FromJson(R"({"devices": [{"kind": "gpu", "parallel": {"chip": )" + good +
                                     R"(}}, "rom": {"bytes": [85, 170]}}]})",
                                 dir),
               MachineError);
  // A 32 KiB chip on swizzled lines gets a window over all 16 command lines.
  auto small = Machine::FromJson(R"({"devices": [{"kind": "gpu", "parallel": {"chip": )" + good +
                                     R"(}, "wiring": "swizzled"}}]})",
                                 dir);
  EXPECT_EQ(small->FunctionAs<GpuBoard>({1, 0, 0})->BarSize(kRomBar), 0x10000u);
}

}  // namespace
}  // namespace sim
