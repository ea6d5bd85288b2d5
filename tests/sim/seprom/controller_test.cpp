// The serial-ROM controller alone, in front of a chip model: what it does with each control
// word, what it refuses, and how long its transfers take.
#include "sim/seprom/controller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "sim/board/gpu_board.h"
#include "sim/board/seprom_json.h"
#include "sim/json_util.h"
#include "sim/machine.h"
#include "sim/spi/flash_chip.h"
#include "sim/spi/parts.h"
#include "sim/virtual_clock.h"

namespace {

using sim::SepromController;

constexpr uint32_t kCntl1 = SepromController::kCntl1, kCntl2 = SepromController::kCntl2;

// The chip and the controller run on one virtual clock. The controller moves it during window
// reads, and WaitChip moves it to let a program or erase finish.
struct Bench {
  explicit Bench(const char* part, bool bridge = false)
      : chip(*sim::FindSpiPart(part), [this] { return clock.NowNs(); }), ctl(chip, &clock, bridge) {
    // Some parts power up with protection bits set, which would make the programs and erases in
    // these tests fail, so the bench starts from status 0.
    chip.SetStatus(0);
  }
  // One command through the opcode-only form.
  void Command(uint8_t opcode) {
    // The opcode sits in bits 16 to 23, so write enable (0x06) becomes 0x00060000. The control
    // word then arms one window write, and that write sends the command; its address and data are
    // not used.
    ctl.Write32(kCntl2, uint32_t(opcode) << 16);
    ctl.Write32(kCntl1, 0x09000001);
    ctl.RomWrite(0, 0);
  }
  // Overwrites both control registers, so a test has to write its own control word again after
  // calling this or WaitChip.
  uint8_t Status() {
    ctl.Write32(kCntl2, 0x05u << 16);
    ctl.Write32(kCntl1, 0x09000010);
    return ctl.RomRead(0);
  }
  void WaitChip() {
    // Each poll adds 0.1 ms, so the loop gives up after about 10 s of virtual time. It does so
    // without a failure, so the checks after it must show that the chip finished.
    for (int i = 0; i < 100000 && (Status() & 1); ++i) clock.Advance(100000);
  }

  // Declared before the chip and the controller because both are handed this clock when they are
  // constructed.
  sim::VirtualClock clock;
  sim::SpiFlashChip chip;
  SepromController ctl;
};

TEST(SepromController, WindowWritesWithNothingArmedAreDropped) {
  Bench b("AT25F512");
  b.Command(0x06);
  // Bit 1 of the status is the write-enable latch and bit 0 is busy.
  ASSERT_EQ(b.Status() & 2, 2);
  // Further window writes after the one the control word armed go nowhere.
  b.ctl.Write32(kCntl1, 0x09000000);
  // WaitChip arms status reads of its own, but each is used up by its window read. Nothing is
  // armed when 0x11 and 0x12 are written, so both count as dropped.
  b.ctl.RomWrite(0x10, 0x00);  // a byte program
  b.WaitChip();
  b.ctl.RomWrite(0x11, 0x00);
  b.ctl.RomWrite(0x12, 0x00);
  EXPECT_EQ(b.ctl.DroppedWrites(), 2u);
  EXPECT_EQ(b.chip.Contents()[0x10], 0x00);
  EXPECT_EQ(b.chip.Contents()[0x11], 0xFF);
  EXPECT_EQ(b.chip.Contents()[0x12], 0xFF);
}

TEST(SepromController, PageTransferWaitsForItsBytesAndDropsAGap) {
  Bench b("AT25F512");
  b.Command(0x06);
  b.ctl.Write32(kCntl1, 0x09030200);  // four bytes
  b.ctl.RomWrite(0x40, 0x11);
  b.ctl.RomWrite(0x41, 0x22);
  EXPECT_EQ(b.ctl.Read32(kCntl1) & SepromController::kPageWaiting, SepromController::kPageWaiting);
  b.ctl.RomWrite(0x43, 0x44);  // not the next byte: the transfer is abandoned
  EXPECT_EQ(b.ctl.Read32(kCntl1) & SepromController::kPageWaiting, 0u);
  EXPECT_EQ(b.chip.Contents()[0x40], 0xFF);
  // A completed program would have cleared the latch. Since it is still set, the second attempt
  // below needs no new write enable.
  EXPECT_EQ(b.Status() & 2, 2) << "nothing reached the chip";

  b.ctl.Write32(kCntl1, 0x09030200);
  for (uint8_t i = 0; i < 4; ++i) b.ctl.RomWrite(0x40 + i, uint8_t(0xF0 | i));
  // Window writes are posted: they do not move the clock, so the transfer is still shifting when
  // the register is read.
  EXPECT_EQ(b.ctl.Read32(kCntl1) & SepromController::kShifting, SepromController::kShifting);
  b.WaitChip();
  EXPECT_EQ(b.chip.Contents()[0x43], 0xF3);
  // Programming only clears bits.
  b.Command(0x06);
  // The page program cleared the latch, hence the new write enable above. The cell holds 0xF3, and
  // 0xF3 & 0x0F leaves 0x03.
  b.ctl.Write32(kCntl1, 0x09000000);
  b.ctl.RomWrite(0x43, 0x0F);
  b.WaitChip();
  EXPECT_EQ(b.chip.Contents()[0x43], 0x03);
}

TEST(SepromController, TransfersTakeTheirClockTimeAndArrayReadsStream) {
  Bench b("M25P10");
  // The divisor is the divider plus one: 100 MHz / (9 + 1) = 10 MHz, which is 100 ns a bit and 800
  // ns a byte.
  EXPECT_EQ(b.ctl.SpiClockHz(), 10000000u);  // reference 100 MHz, divider 9
  uint64_t t = b.clock.NowNs();
  b.ctl.RomRead(0x100);
  // Five bytes of 800 ns each. The read itself moves the clock, as the caller has to wait for the
  // data.
  EXPECT_EQ(b.clock.NowNs() - t, 4000u) << "READ, three address bytes and the data byte";
  t = b.clock.NowNs();
  b.ctl.RomRead(0x101);
  EXPECT_EQ(b.clock.NowNs() - t, 800u) << "the next byte of the same READ";
  t = b.clock.NowNs();
  b.ctl.RomRead(0x200);
  // 0x200 does not follow 0x101, so the stream ends and a full READ with its address is sent
  // again.
  EXPECT_EQ(b.clock.NowNs() - t, 4000u);
  // A divider of 0 runs at the reference clock; a posted command shows busy while it shifts.
  b.ctl.Write32(kCntl2, 0x06u << 16);
  // The top byte is 0 here instead of 9, so a bit takes 10 ns and the eight bits of the opcode
  // take 80 ns, exactly the advance below.
  b.ctl.Write32(kCntl1, 0x00000001);
  b.ctl.RomWrite(0, 0);
  EXPECT_EQ(b.ctl.Read32(kCntl1) & SepromController::kShifting, SepromController::kShifting);
  b.clock.Advance(80);
  EXPECT_EQ(b.ctl.Read32(kCntl1) & SepromController::kShifting, 0u);
}

TEST(SepromController, BridgeDrivesWriteProtectFromIndex30) {
  Bench b("M25P10", true);
  b.chip.SetStatus(0x8C);  // status write protect, everything protected
  // Sends write enable first, then opcode 0x01 with the new status value as the data of the window
  // write.
  auto writeStatus = [&](uint8_t v) {
    b.Command(0x06);
    b.ctl.Write32(kCntl2, 0x01u << 16);
    b.ctl.Write32(kCntl1, 0x09000008);
    b.ctl.RomWrite(0, v);
    b.WaitChip();
  };
  writeStatus(0x00);
  // Bit 1 is masked out so that the check does not depend on whether the refused write left the
  // latch set.
  EXPECT_EQ(b.chip.Status() & ~2, 0x8C) << "WP# low at reset";
  b.ctl.Write32(SepromController::kWriteProtect, 0x80);
  writeStatus(0x00);
  EXPECT_EQ(b.chip.Status(), 0x00);
}

TEST(SepromController, SectorEraseSendsTheAddressByte) {
  Bench b("M25P10");
  // Starts from all zeros so that the erased range stands out as 0xFF against its neighbours.
  std::fill(b.chip.Contents().begin(), b.chip.Contents().end(), uint8_t(0));
  b.Command(0x06);
  // Opcode 0xD8 is in bits 16 to 23 and the top address byte, 0x01, is above it, giving address
  // 0x010000.
  b.ctl.Write32(kCntl2, 0x01D80000);
  b.ctl.Write32(kCntl1, 0x09002000);
  b.ctl.RomWrite(0, 0);
  b.WaitChip();
  ASSERT_FALSE(b.ctl.Transactions().empty());
  // Entry 0 is the write enable and entry 1 the erase; the status polls of WaitChip come after
  // them.
  EXPECT_EQ(b.ctl.Transactions()[1].out, (std::vector<uint8_t>{0xD8, 0x01, 0x00, 0x00}));
  // 32 KiB sectors: 0x10000 to 0x17FFF.
  EXPECT_EQ(b.chip.Contents()[0x0FFFF], 0x00);
  EXPECT_EQ(b.chip.Contents()[0x10000], 0xFF);
  EXPECT_EQ(b.chip.Contents()[0x17FFF], 0xFF);
  EXPECT_EQ(b.chip.Contents()[0x18000], 0x00);
}

TEST(SepromController, MachineFileKeys) {
  auto m = sim::Machine::FromJson(R"({"devices": [{"kind": "gpu", "device_id": "0x7A7A",
      "seprom": {"wiring": "bridge", "reference_clock_hz": 50000000, "cntl1": "0x04000000",
                 "busy_stuck": true, "chip": {"part": "M25P05"}}}]})",
                                  ".");
  auto* board = m->FunctionAs<sim::GpuBoard>({1, 0, 0});
  ASSERT_NE(board, nullptr);
  SepromController* c = sim::BoardSeprom(*board);
  ASSERT_NE(c, nullptr);
  // 50 MHz / (4 + 1), with the divider taken from the top byte of the configured cntl1.
  EXPECT_EQ(c->SpiClockHz(), 10000000u);
  EXPECT_TRUE(c->Knobs().busyStuck);
  // The bridge's pair reaches the controller's registers.
  board->RegisterWrite(sim::kBridgeIndexReg, kCntl1);
  EXPECT_EQ(board->RegisterRead(sim::kBridgeDataReg), 0x04000100u);
  EXPECT_EQ(board->SpiChip()->Part().name, "M25P05");

  // Each entry breaks one rule: an unknown wiring, no chip, a write_protect key where the bridge
  // drives that pin, an unknown key, and two controllers for one board.
  const char* bad[] = {
      R"("seprom": {"wiring": "sideways", "chip": {"part": "M25P05"}})",
      R"("seprom": {"wiring": "bridge"})",
      R"("seprom": {"wiring": "bridge", "chip": {"part": "M25P05", "write_protect": true}})",
      R"("seprom": {"chip": {"part": "M25P05"}, "colour": 1})",
      R"("seprom": {"chip": {"part": "M25P05"}}, "spi": {"engine": "base",
          "chip": {"part": "M25P05"}})",
  };
  for (const char* keys : bad) {
    SCOPED_TRACE(keys);
    EXPECT_THROW(
        sim::Machine::FromJson(std::string(R"({"devices": [{"kind": "gpu", )") + keys + "}]}", "."),
        sim::MachineError);
  }
}

// The example file: a bridge board and a board with the controller in its own aperture.
TEST(SepromController, ExampleMachineFile) {
  const char* dir = std::getenv("ROMFORGE_TEST_DATA");
  auto m = sim::Machine::FromFile(std::filesystem::path(dir ? dir : "tests/sim/data") /
                                  "seprom_boards.json");
  auto* bridge = m->FunctionAs<sim::GpuBoard>({1, 0, 0});
  auto* direct = m->FunctionAs<sim::GpuBoard>({2, 0, 0});
  ASSERT_TRUE(bridge && direct);
  // The low four bits of a memory BAR are flags, not address bits, so they are masked off.
  const uint64_t regs = m->ConfigRead({1, 0, 0}, 0x24, 4) & ~0xFull;
  // The index has to be written before each data access, since the data register shows whichever
  // register was selected last.
  m->MemoryWrite(regs + sim::kBridgeIndexReg, 4, 0xC0);
  EXPECT_EQ(m->MemoryRead(regs + sim::kBridgeDataReg, 4), 0x1800u) << "strap: M25P10";
  m->MemoryWrite(regs + sim::kBridgeIndexReg, 4, kCntl1);
  EXPECT_EQ(m->MemoryRead(regs + sim::kBridgeDataReg, 4), 0x09000400u);
  EXPECT_EQ(bridge->SpiChip()->Part().name, "M25P10");
  // The direct board's status read through its own registers and ROM window.
  const uint64_t regs2 = m->ConfigRead({2, 0, 0}, 0x24, 4) & ~0xFull;
  const uint32_t rom = m->ConfigRead({2, 0, 0}, 0x30, 4);
  // Bit 0 of the expansion ROM register enables decoding. Without it the window read at the end
  // would not reach the controller.
  m->ConfigWrite({2, 0, 0}, 0x30, 4, rom | 1);
  m->MemoryWrite(regs2 + kCntl2, 4, 0x05u << 16);
  m->MemoryWrite(regs2 + kCntl1, 4, 0x09000010);
  // The ROM base occupies bits 11 and up, hence the mask. This one-byte read is what runs the
  // status command armed above.
  EXPECT_EQ(m->MemoryRead(rom & ~0x7FFu, 1), 0x0Cu) << "the SST part powers up protected";
}

}  // namespace
