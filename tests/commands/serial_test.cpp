// The serial-number commands and the block keeping of the program command on simulated SPI
// boards: the lines printed, the results, and the bytes the chip holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "adapter/serial_blocks.h"
#include "commands/table.h"
#include "support/board_pc.h"
#include "support/handler_run.h"
#include "support/image_builder.h"

namespace {

using cmdtest::BoardPc;
using cmdtest::HandlerRun;
using cmdtest::SpiGpu;
using imagetest::Bytes;

constexpr char kRestart[] = "\nRestart System To Complete VBIOS Update.\n";

std::string Board(const std::string& part = "W25X10") {
  return "[" + SpiGpu("0x6810", part, "base") + "]";
}

// A VBIOS at the start and bytes that are neither erased nor zero behind it.
void LoadRom(BoardPc& pc, std::uint8_t blocks = 8) {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  layout.kelp = false;
  layout.blocks = blocks;
  const Bytes image = imagetest::BuildLegacyImage(layout);
  auto& chip = pc.Chip().Contents();
  for (std::size_t i = 0; i < chip.size(); ++i) chip[i] = std::uint8_t(i * 7 + 3);
  std::copy(image.begin(), image.end(), chip.begin());
}

// The blocks as the board maker lays them out, written here from the layout alone.
Bytes IsrBlock(std::uint32_t build, std::uint32_t board) {
  Bytes b(20, 0);
  imagetest::PutString(b, 0, "ISR");
  imagetest::Put32(b, 4, build);
  imagetest::Put32(b, 8, board);
  imagetest::PutString(b, 14, "ISR");
  b[13] = std::uint8_t(-std::accumulate(b.begin(), b.end(), 0u));
  return b;
}

Bytes SnBlock(std::uint32_t first, std::uint32_t second) {
  Bytes b(16, 0);
  imagetest::PutString(b, 0, "SN");
  imagetest::Put32(b, 4, first);
  imagetest::Put32(b, 8, second);
  imagetest::PutString(b, 14, "SN");
  b[13] = std::uint8_t(-std::accumulate(b.begin(), b.end(), 0u));
  return b;
}

Bytes At(const std::vector<std::uint8_t>& chip, std::size_t fromEnd, std::size_t length) {
  return Bytes(chip.end() - std::ptrdiff_t(fromEnd), chip.end() - std::ptrdiff_t(fromEnd - length));
}

bool Locked(BoardPc& pc) {
  const std::uint8_t bp = pc.Chip().Part().bpMask;
  return (pc.Chip().Status() & bp) == bp;
}

TEST(SerialCommands, IsrWrittenThenShown) {
  BoardPc pc(Board());
  LoadRom(pc);
  const Bytes before = pc.Chip().Contents();
  HandlerRun call(pc);
  EXPECT_EQ(call.Run(flashcmd::CmdIsr, {"0", "1234", "56"}), 0);
  // The engine's signature line comes first, as the program prints it.
  EXPECT_EQ(call.Text(), std::string("older ASIC, vbios is not signed.\n"
                                     "Setting ISR Number: 01234-0056\n"
                                     "20000/20000h bytes programmed\n"
                                     "20000/20000h bytes verified\n") +
                             kRestart);
  const auto& chip = pc.Chip().Contents();
  EXPECT_EQ(At(chip, 20, 20), IsrBlock(1234, 56));
  EXPECT_TRUE(std::equal(before.begin(), before.end() - 20, chip.begin()));
  EXPECT_TRUE(Locked(pc));

  EXPECT_EQ(call.Run(flashcmd::CmdIsr, {"0"}), 0);
  EXPECT_EQ(call.Text(), "ISR Number: 01234-0056\n");
}

TEST(SerialCommands, SerialNumberWrittenShownAndCompared) {
  BoardPc pc(Board());
  LoadRom(pc);
  HandlerRun call(pc);
  EXPECT_EQ(call.Run(flashcmd::CmdProductionSn, {"0", "000123456789"}), 0);
  EXPECT_EQ(call.Text().substr(0, 79),
            "older ASIC, vbios is not signed.\nSetting Production Serial Number: 000123456789");
  EXPECT_NE(call.Text().find(kRestart), std::string::npos);
  EXPECT_EQ(At(pc.Chip().Contents(), 36, 16), SnBlock(123, 456789));

  EXPECT_EQ(call.Run(flashcmd::CmdProductionSn, {"0"}), 0);
  EXPECT_EQ(call.Text(), "Production Serial Number: 000123456789\n");
  EXPECT_EQ(call.Run(flashcmd::CmdCheckProductionSn, {"0", "000123456789"}), 0);
  EXPECT_EQ(call.Text(),
            "Production Serial Number on Rom 000123456789 matched input Production Serial Number "
            "000123456789\n");
  EXPECT_EQ(call.Run(flashcmd::CmdCheckProductionSn, {"0", "000123456780"}), 26);
  EXPECT_EQ(call.Text(),
            "Production Serial Number on Rom 000123456789 did not matched input Production Serial "
            "Number 000123456780\n");
}

TEST(SerialCommands, ParameterErrorsChangeNothing) {
  BoardPc pc(Board());
  LoadRom(pc);
  HandlerRun call(pc);
  struct Case {
    flashcmd::CommandHandler handler;
    std::vector<std::string> params;
  };
  const Case cases[] = {
      {flashcmd::CmdIsr, {}},
      {flashcmd::CmdIsr, {"0", "1234"}},
      {flashcmd::CmdIsr, {"0", "12a", "5"}},
      {flashcmd::CmdIsr, {"0", "1", ""}},
      {flashcmd::CmdIsr, {"0", "4294967296", "1"}},
      {flashcmd::CmdIsr, {"x", "1", "2"}},
      {flashcmd::CmdProductionSn, {"0", "12345"}},
      {flashcmd::CmdProductionSn, {"0", "1234567890123"}},
      {flashcmd::CmdProductionSn, {"0", "12345678901x"}},
      {flashcmd::CmdProductionSn, {"0", "-12345678901"}},
      {flashcmd::CmdProductionSn, {"0", "123456789012", "1"}},
      {flashcmd::CmdCheckProductionSn, {"0"}},
      {flashcmd::CmdCheckProductionSn, {"0", "12345 678901"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call.Run(c.handler, c.params), 1) << (c.params.empty() ? "" : c.params.back());
    EXPECT_EQ(call.Text(), "");
  }
  EXPECT_EQ(pc.Chip().Stats().statusWrites, 0u);
  EXPECT_EQ(pc.Chip().Stats().erases, 0u);
}

TEST(SerialCommands, MissingAndDamagedBlocks) {
  struct Case {
    const char* name;
    bool isr;
    bool damage;
    const char* text;
  };
  const Case cases[] = {
      {"no ISR block", true, false, "ISR Data not found on adapter 0\n"},
      {"ISR checksum", true, true, "ISR Data checksum not valid\n"},
      {"no SN block", false, false, "Production SN Data not found on adapter 0\n"},
      {"SN checksum", false, true, "SN Data checksum not valid\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardPc pc(Board());
    LoadRom(pc);
    auto& chip = pc.Chip().Contents();
    std::fill(chip.end() - 36, chip.end(), std::uint8_t(0xFF));
    if (c.damage) {
      const Bytes block = c.isr ? IsrBlock(1, 2) : SnBlock(1, 2);
      std::copy(block.begin(), block.end(), chip.end() - (c.isr ? 20 : 36));
      *(chip.end() - (c.isr ? 20 : 36) + 13) ^= 1;
    }
    HandlerRun call(pc);
    EXPECT_EQ(call.Run(c.isr ? flashcmd::CmdIsr : flashcmd::CmdProductionSn, {"0"}), 26);
    EXPECT_EQ(call.Text(), c.text);
    if (!c.isr) {
      EXPECT_EQ(call.Run(flashcmd::CmdCheckProductionSn, {"0", "000000000001"}), 26);
      EXPECT_EQ(call.Text(), c.text);
    }
  }
}

// A ROM past the 1 MiB work buffer cannot be read whole: the block at its end is out of reach
// and a rewrite of the whole ROM from a partial copy would destroy the rest. Nothing is written.
TEST(SerialCommands, ShortReadEndsBeforeTheUnlock) {
  BoardPc pc(Board("W25Q32BV/FV"));
  pc.Chip().SetStatus(0x1C);
  HandlerRun call(pc);
  const std::string sizes = "Can not read 0x400000 bytes of rom into a 0x100000 length buffer!\n";
  EXPECT_EQ(call.Run(flashcmd::CmdIsr, {"0", "1", "2"}), 10);
  EXPECT_EQ(call.Text(), sizes + "Failed to read ROM\n");
  EXPECT_EQ(call.Run(flashcmd::CmdProductionSn, {"0", "123456789012"}), 10);
  EXPECT_EQ(call.Run(flashcmd::CmdProductionSn, {"0"}), 10);
  EXPECT_EQ(call.Text(), sizes + "Failed to read ROM\n");
  EXPECT_EQ(call.Run(flashcmd::CmdCheckProductionSn, {"0", "123456789012"}), 10);
  EXPECT_EQ(call.Text(), sizes);
  EXPECT_EQ(pc.Chip().Stats().statusWrites, 0u);
  EXPECT_EQ(pc.Chip().Stats().erases, 0u);
  EXPECT_EQ(pc.Chip().Status() & 0x1C, 0x1C);

  EXPECT_EQ(call.Run(flashcmd::CmdIsr, {"7"}), 2);
  EXPECT_EQ(call.Text(), "Adapter not found\n");
}

// A verify failure is no update: no "verified" figure and no restart line, the ROM locked again.
TEST(SerialCommands, VerifyFailureHasNoSuccessLines) {
  BoardPc pc(Board());
  LoadRom(pc);
  pc.Chip().Faults().stuckBits.push_back({0x1FFF0, 0x02, true});  // build number 1 reads 3
  pc.Cmd().retries = 1;
  HandlerRun call(pc);
  EXPECT_EQ(call.Run(flashcmd::CmdIsr, {"0", "1", "2"}), 26);
  const std::string text = call.Text();
  EXPECT_EQ(text.find("verified"), std::string::npos) << text;
  EXPECT_EQ(text.find("Restart"), std::string::npos) << text;
  EXPECT_NE(text.find("Auto retry after failure (0 retries remaining)...\n"), std::string::npos);
  EXPECT_NE(text.find("bytes programmed\n"), std::string::npos);
  EXPECT_TRUE(Locked(pc));
}

// A legacy image that covers the block's place gets its checksum byte made right again.
TEST(SerialCommands, LegacyChecksumCoveringTheBlock) {
  BoardPc pc(Board("MX25L512"));
  LoadRom(pc, 0x80);
  HandlerRun call(pc);
  EXPECT_EQ(call.Run(flashcmd::CmdIsr, {"0", "99999", "9999"}), 0) << call.Text();
  const auto& chip = pc.Chip().Contents();
  EXPECT_EQ(At(chip, 20, 20), IsrBlock(99999, 9999));
  EXPECT_EQ(std::uint8_t(std::accumulate(chip.begin(), chip.end(), 0u)), 0);
  EXPECT_EQ(call.Run(flashcmd::CmdIsr, {"0"}), 0);
  EXPECT_EQ(call.Text(), "ISR Number: 99999-9999\n");
}

// "-keepisrsn" / "-keepprodsn": the new image grows to the whole ROM with erased bytes behind it
// (never what the buffer held before) and carries the blocks the ROM has now.
TEST(KeepSerialBlocks, WholeRomImageWithTheKeptBlocks) {
  BoardPc pc(Board());
  LoadRom(pc);
  auto& chip = pc.Chip().Contents();
  const Bytes isr = IsrBlock(4321, 77), sn = SnBlock(111111, 222222);
  std::copy(isr.begin(), isr.end(), chip.end() - 20);
  std::copy(sn.begin(), sn.end(), chip.end() - 36);

  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  const Bytes image = imagetest::BuildLegacyImage(layout);
  struct Case {
    bool isr, sn;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(std::to_string(c.isr) + std::to_string(c.sn));
    Bytes buffer(0x100000, 0xAB);
    std::copy(image.begin(), image.end(), buffer.begin());
    std::uint64_t length = image.size();
    EXPECT_EQ(
        flashcmd::KeepSerialBlocks(pc.Cmd(), 0, buffer.data(), length, buffer.size(), c.isr, c.sn),
        0);
    EXPECT_EQ(length, 0x20000u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), buffer.begin()));
    Bytes expected(0x20000 - image.size(), 0xFF);
    if (c.sn) std::copy(sn.begin(), sn.end(), expected.end() - 36);
    if (c.isr) std::copy(isr.begin(), isr.end(), expected.end() - 20);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + image.size()));
    EXPECT_EQ(buffer[0x20000], 0xAB);
  }
}

TEST(KeepSerialBlocks, RefusedWithoutTouchingTheImage) {
  struct Case {
    const char* name;
    const char* part;
    std::uint64_t length;
    std::uint64_t capacity;
    int result;
  };
  const Case cases[] = {
      {"image larger than the ROM", "W25X10", 0x20001, 0x100000, 7},
      {"ROM larger than the buffer", "W25X10", 0x1000, 0x10000, 7},
      {"ROM larger than the work buffer", "W25Q32BV/FV", 0x1000, 0x100000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardPc pc(Board(c.part));
    Bytes buffer(0x100000, 0xAB);
    std::uint64_t length = c.length;
    EXPECT_EQ(
        flashcmd::KeepSerialBlocks(pc.Cmd(), 0, buffer.data(), length, c.capacity, true, true),
        c.result);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xAB), 0x100000);
  }
  BoardPc pc(Board());
  Bytes buffer(0x1000);
  std::uint64_t length = buffer.size();
  EXPECT_EQ(flashcmd::KeepSerialBlocks(pc.Cmd(), 4, buffer.data(), length, 0x100000, true, true),
            2);
}

}  // namespace
