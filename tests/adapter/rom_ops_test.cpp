// The per-adapter ROM operations on simulated boards: checksummed reads, the verify against a
// file, the read-back test and the status register.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>

#include "adapter/flash_cmd.h"
#include "flash/backends/backends.h"
#include "flash/backends/rom_sw.h"
#include "support/board_pc.h"
#include "support/image_builder.h"

namespace {

using cmdtest::BoardPc;
using cmdtest::SpiGpu;
using flashcmd::CFlashCmd;
using imagetest::Bytes;

std::uint16_t Sum16(const std::vector<std::uint8_t>& bytes, std::size_t n) {
  return std::uint16_t(std::accumulate(bytes.begin(), bytes.begin() + n, 0u));
}

// A ROM of 0xE000 bytes of image (size byte 0x70) and different bytes after it.
void LoadRom(BoardPc& pc) {
  auto& chip = pc.Chip().Contents();
  for (std::size_t i = 0; i < chip.size(); ++i) chip[i] = std::uint8_t(i * 13 + 1);
  chip[0] = 0x55;
  chip[1] = 0xAA;
  chip[2] = 0x70;
}

TEST(RomOps, ChecksumsOfTheFirstImageAndOfRanges) {
  BoardPc pc("[" + SpiGpu("0x6810", "W25X10", "base") + "]");
  LoadRom(pc);
  CFlashCmd& cmd = pc.Cmd();
  const auto& chip = pc.Chip().Contents();
  const std::uint16_t image = Sum16(chip, 0xE000);
  EXPECT_EQ(flashcmd::CheckBiosChecksum(cmd, 0, image), 0);
  EXPECT_EQ(cmd.workLength, 0xE000u);
  EXPECT_EQ(flashcmd::CheckBiosChecksum(cmd, 0, image + 1), 26);
  // Length 0: the first image rounded up to 64 KiB.
  EXPECT_EQ(flashcmd::ReadRomRange(cmd, 0, 0, Sum16(chip, 0x10000)), 0);
  EXPECT_EQ(cmd.workLength, 0x10000u);
  EXPECT_EQ(flashcmd::ReadRomRange(cmd, 0, 0x100, Sum16(chip, 0x100)), 0);
  EXPECT_EQ(flashcmd::ReadRomHeader(cmd, 0, 0), 0);
  EXPECT_EQ(cmd.workLength, 0x20000u);
  EXPECT_EQ(std::uint16_t(cmd.romChecksum), image);

  // Not an option ROM: nothing is summed, only 0 matches.
  pc.Chip().Contents()[0] = 0;
  EXPECT_EQ(flashcmd::CheckBiosChecksum(cmd, 0, 0), 0);
  EXPECT_EQ(cmd.workLength, 0u);
}

TEST(RomOps, VerifyFindsTheFirstDifference) {
  BoardPc pc("[" + SpiGpu("0x6810", "W25X10", "base") + "]");
  LoadRom(pc);
  CFlashCmd& cmd = pc.Cmd();
  Bytes file(pc.Chip().Contents().begin(), pc.Chip().Contents().begin() + 0x8000);
  EXPECT_EQ(flashcmd::VerifyRom(cmd, 0, file.data(), file.size()), 0);
  EXPECT_EQ(cmd.verifyPosition, 0x8000u);
  file[0x4321] ^= 0x40;
  EXPECT_EQ(flashcmd::VerifyRom(cmd, 0, file.data(), file.size()), 26);
  EXPECT_EQ(cmd.verifyPosition, 0x4321u);
}

TEST(RomOps, LargePartVerifiesItsFirstMegabyteAndRefusesWholeReads) {
  BoardPc pc("[" + SpiGpu("0x6810", "W25Q32BV/FV", "base") + "]");
  auto& chip = pc.Chip().Contents();
  for (std::size_t i = 0; i < chip.size(); ++i) chip[i] = std::uint8_t(i >> 12);
  CFlashCmd& cmd = pc.Cmd();
  Bytes file(chip.begin(), chip.begin() + 0x200000);
  EXPECT_EQ(flashcmd::VerifyRom(cmd, 0, file.data(), file.size()), 0);
  EXPECT_EQ(cmd.workLength, 0x100000u);
  // What is saved or summed as the ROM is never a cut of it: refused with both sizes.
  for (const std::uint64_t length : {std::uint64_t{0}, std::uint64_t{0x100001}}) {
    EXPECT_EQ(flashcmd::ReadRomHeader(cmd, 0, length), 10);
    EXPECT_EQ(cmd.workLength, 0u);
  }
  EXPECT_EQ(flashcmd::ReadRomRange(cmd, 0, 0x200000, 0), 10);
  EXPECT_EQ(pc.Printed(),
            "Can not read 0x400000 bytes of rom into a 0x100000 length buffer!\n"
            "Can not read 0x100001 bytes of rom into a 0x100000 length buffer!\n"
            "Can not read 0x200000 bytes of rom into a 0x100000 length buffer!\n");
  EXPECT_EQ(flashcmd::ReadRomHeader(cmd, 0, 0x100000), 0);
  EXPECT_EQ(cmd.workLength, 0x100000u);
  ASSERT_TRUE(flashcmd::SelectAdapter(cmd, 0));
  EXPECT_EQ(flash::CFlash::GetRomSize(pc.Ctx()), 0x400000u);
  flash::CFlash::CloseAccess(pc.Ctx());
}

TEST(RomOps, TestRomPassesOnAStableRom) {
  BoardPc pc("[" + SpiGpu("0x6810", "W25X10", "base") + "]");
  LoadRom(pc);
  EXPECT_EQ(flashcmd::TestRom(pc.Cmd(), 0), 0);
  EXPECT_EQ(pc.Cmd().state, 0);
  EXPECT_EQ(pc.Cmd().workLength, 1024u);
}

TEST(RomOps, LockAndUnlockReportTheStatusReadBack) {
  BoardPc pc("[" + SpiGpu("0x6810", "W25X10", "base") + "]");
  CFlashCmd& cmd = pc.Cmd();
  std::uint8_t status = 0;
  const std::uint8_t protect = pc.Chip().Part().bpMask;
  EXPECT_EQ(flashcmd::LockRom(cmd, 0, &status), 0);
  EXPECT_EQ(status & protect, protect);
  EXPECT_EQ(flashcmd::UnlockRom(cmd, 0, &status), 0);
  EXPECT_EQ(status & 0x9C, 0);
  // A chip that ignores status writes: the write goes out, the read-back shows it did nothing.
  pc.Chip().Faults().statusWritesIgnored = true;
  EXPECT_EQ(flashcmd::LockRom(cmd, 0, &status), 0);
  EXPECT_EQ(status & protect, 0);
}

TEST(RomOps, LockCheck) {
  struct Case {
    const char* name;
    std::uint8_t status;
    bool writeProtect;
    int result;
    std::uint8_t after;
  };
  const Case cases[] = {
      {"not locked", 0x00, false, 29, 0x00},
      {"lock whose clear is refused", 0x84, true, 0, 0x84},
      {"lock that can be cleared, restored", 0x84, false, 30, 0x84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardPc pc("[" +
               SpiGpu("0x6810", "W25X10", "base", "",
                      std::string(R"("write_protect": )") + (c.writeProtect ? "true" : "false")) +
               "]");
    pc.Chip().SetStatus(c.status);
    std::uint8_t status = 0xFF;
    EXPECT_EQ(flashcmd::CheckRomLock(pc.Cmd(), 0, status), c.result);
    EXPECT_EQ(pc.Chip().Status() & 0x9C, c.after);
  }
}

TEST(RomOps, QuadStatus) {
  constexpr std::uint32_t kQuadControl = 0x5A384;  // ROM control of the engines that own it
  struct Case {
    const char* name;
    std::string board;
    bool quadType, ownsControl;
  };
  const Case cases[] = {
      {"engine that owns the quad read control", SpiGpu("0x66A0", "W25Q80", "pellam3"), true, true},
      {"engine with its control elsewhere", SpiGpu("0x69A1", "W25Q80", "pellam2"), true, false},
      {"engine without quad status", SpiGpu("0x6810", "W25Q80", "base"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardPc pc("[" + c.board + "]");
    CFlashCmd& cmd = pc.Cmd();
    EXPECT_EQ(flashcmd::CFlashCmd_WriteQuadSR(cmd, 0, 0x0200), c.quadType ? 0 : 10);
    EXPECT_EQ(pc.Chip().Status2() & 2, c.quadType ? 2 : 0);
    std::uint8_t quad = 0;
    EXPECT_EQ(flashcmd::CFlashCmd_ReadQuadSR(cmd, 0, quad), c.quadType ? 0 : 10);
    EXPECT_EQ(quad, c.quadType ? 0x02 : 0xFF);
    EXPECT_EQ(pc.Board().RegisterRead(kQuadControl), c.ownsControl ? 0x10E080Cu : 0u);
    EXPECT_EQ(pc.Ctx().accessOpen, 0);
    const std::string debug = pc.DebugText();
    for (const char* line :
         {"  Inside CFlashCmd_WriteQuadSR\n", "  Calling  WriteQuadStatusRegister flash\n",
          "  Inside CFlashCmd_ReadQuadSR\n", "  Calling  ReadQuadStatusRegister flash\n"}) {
      EXPECT_NE(debug.find(line), std::string::npos) << line;
    }
  }
  // A missing adapter is reported before anything is read.
  BoardPc pc("[" + SpiGpu("0x66A0", "W25Q80", "pellam3") + "]");
  std::uint8_t quad = 0x5A;
  EXPECT_EQ(flashcmd::CFlashCmd_ReadQuadSR(pc.Cmd(), 1, quad), 2);
  EXPECT_EQ(flashcmd::CFlashCmd_WriteQuadSR(pc.Cmd(), 1, 0x0200), 2);
  EXPECT_EQ(pc.Chip().Status2() & 2, 0);
}

// A controller path that carries out only the first status write it is given: the one
// condition under which the lock check's restore is lost, which a chip alone cannot show.
class LosesLaterStatusWrites : public flash::CRomSwSpi {
 public:
  using CRomSwSpi::CRomSwSpi;
  void WriteStatus(std::uint8_t value) override {
    if (writes++ == 0) CRomSwSpi::WriteStatus(value);
  }
  int writes = 0;
};

TEST(RomOps, LockCheckReportsALockItCouldNotRestore) {
  BoardPc pc("[" + SpiGpu("0x6810", "W25X10", "base") + "]");
  pc.Chip().SetStatus(0x84);
  auto engine = std::make_unique<LosesLaterStatusWrites>(pc.Cmd().flash);
  const LosesLaterStatusWrites& seen = *engine;
  cmdtest::ScopedBaseEngine swap(std::move(engine));
  std::uint8_t status = 0xFF;
  EXPECT_EQ(flashcmd::CheckRomLock(pc.Cmd(), 0, status), 10);
  // The clear went out and the restore reached the stand-in, which dropped it.
  EXPECT_EQ(seen.writes, 2);
  EXPECT_FALSE(flashcmd::StatusShowsLock(status));
  EXPECT_FALSE(flashcmd::StatusShowsLock(pc.Chip().Status()));
  EXPECT_NE(pc.DebugText().find("  lock not restored: status 00\n"), std::string::npos);
}

}  // namespace
