// The whole road on a simulated board of every SPI engine kind: the context opens the access,
// identifies the chip, erases it, writes an image, reads it back, and closes the access with
// the board's registers as it found them.
#include "support/spi_board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "flash/backends/backends.h"
#include "flash/backends/smu_mailbox.h"
#include "flash/flash_context.h"
#include "sim/spi/parts.h"
#include "support/flash_fixture.h"

namespace {

using flash::CFlash;

std::vector<uint8_t> Image(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + (i >> 10));
  v[0] = 0x55;
  v[1] = 0xAA;
  return v;
}

struct EngineKind {
  const char* name;
  std::string keys;
  sim::RomSwRegisters regs;
  uint32_t asicClass;
};

// What the controller holds outside a transaction.
std::vector<uint32_t> ControllerState(sim::RomSwController& c) {
  const sim::RomSwRegisters& r = c.Registers();
  return {c.Peek(r.padMask), c.Peek(r.padEn), c.Peek(r.padA), c.Peek(r.romCtl),
          r.hasRomCtl2 ? c.Peek(r.romCtl2) : 0u};
}

// Erase (with the blank check unless `blankCheck` is off, as "-noverify" does), write an image
// of `imageSize` bytes (0: the whole ROM) with verification, read it back.
void ProgramAndReadBack(spitest::SpiBoard& b, const char* partName, uint64_t imageSize = 0,
                        bool blankCheck = true) {
  CFlash& ctx = b.Ctx();
  ASSERT_TRUE(b.Pc().Select());
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  EXPECT_EQ(ctx.spiPartName, partName);
  const uint64_t size = b.Chip().Part().size;
  ASSERT_EQ(CFlash::GetRomSize(ctx), size);
  std::fill(b.Chip().Contents().begin(), b.Chip().Contents().end(), uint8_t(0x00));

  ctx.verifyAfterWrite = blankCheck;
  EXPECT_EQ(CFlash::BulkErase(ctx), size);
  EXPECT_EQ(b.Chip().Contents(), std::vector<uint8_t>(size, 0xFF));
  ctx.verifyAfterWrite = 1;
  const uint64_t n = imageSize ? imageSize : size;
  auto image = Image(n);
  EXPECT_EQ(CFlash::Write(ctx, 0, n, image.data()), n);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), b.Chip().Contents().begin()));
  std::vector<uint8_t> back(n);
  EXPECT_EQ(CFlash::Read(ctx, 0, n, back.data()), n);
  EXPECT_EQ(back, image);
  EXPECT_TRUE(CFlash::CloseAccess(ctx));
}

TEST(SpiBoards, EveryEngineKindProgramsItsChip) {
  const EngineKind kinds[] = {
      {"base", R"("device_id": "0x6810")", sim::RomSwRegisters::Base(), 5},
      {"smn", R"("device_id": "0x6985")", sim::RomSwRegisters::Smn(), 20},
      {"set 1", R"("device_id": "0x6863")", sim::RomSwRegisters::PellamSet1(), 21},
      {"set 2", R"("device_id": "0x69A1")", sim::RomSwRegisters::PellamSet2(), 22},
      {"set 3", R"("device_id": "0x66A1")", sim::RomSwRegisters::PellamSet3(), 23},
      {"set 3, SKU check and CU registers", R"("device_id": "0x731F")",
       sim::RomSwRegisters::PellamSet3(), 24},
      {"set 3, SKU check", R"("device_id": "0x7360")", sim::RomSwRegisters::PellamSet3(), 26},
      {"gpiopad", R"("device_id": "0x73AF", "revision": "0xC3")", sim::RomSwRegisters::GpioPad(),
       28},
  };
  for (const EngineKind& k : kinds) {
    SCOPED_TRACE(k.name);
    flash::gfxOffDisallowed = false;
    spitest::SpiBoard b(k.keys, *sim::FindSpiPart("W25X10"), k.regs);
    b.Controller()->Poke(k.regs.romCtl, 0x0C000011);
    if (k.regs.hasRomCtl2) b.Controller()->Poke(k.regs.romCtl2, 0x00000021);
    auto before = ControllerState(*b.Controller());
    ProgramAndReadBack(b, "W25X10");
    EXPECT_EQ(b.Ctx().asicClass, k.asicClass);
    EXPECT_FALSE(b.Controller()->Transactions().empty());
    // The SMN engine's ROM-enable hook sets bit 1 of the second control register for good.
    if (k.regs.inSmn) before[4] |= 2;
    EXPECT_EQ(ControllerState(*b.Controller()), before);
  }
}

TEST(SpiBoards, GfxOffIsHeldOffWhileTheRomIsOpen) {
  flash::gfxOffDisallowed = false;
  spitest::SpiBoard b(R"("device_id": "0x69A1")", *sim::FindSpiPart("W25X20"),
                      sim::RomSwRegisters::PellamSet2());
  b.GfxOffFile().Set(flash::kGfxOffStateReg, 1);
  ASSERT_TRUE(b.Pc().Select());
  uint64_t start = b.NowNs();
  ASSERT_TRUE(CFlash::OpenAccess(b.Ctx()));
  EXPECT_GE(b.NowNs() - start, 4000000000ull);
  ASSERT_EQ(b.Smu().Received().size(), 1u);
  EXPECT_EQ(b.Smu().Received()[0].message, flash::kSmuMsgDisallowGfxOff);
  EXPECT_TRUE(flash::gfxOffDisallowed);
  EXPECT_FALSE(b.Smu().GfxOffAllowed());
  std::vector<uint8_t> head(0x100);
  EXPECT_EQ(CFlash::Read(b.Ctx(), 0, head.size(), head.data()), head.size());
  EXPECT_FALSE(b.Smu().GfxOffAllowed()) << "held off while the ROM is worked on";
  start = b.NowNs();
  EXPECT_TRUE(CFlash::CloseAccess(b.Ctx()));
  EXPECT_GE(b.NowNs() - start, 2000000000ull);
  ASSERT_EQ(b.Smu().Received().size(), 2u);
  EXPECT_EQ(b.Smu().Received()[1].message, flash::kSmuMsgAllowGfxOff);
  EXPECT_FALSE(flash::gfxOffDisallowed);
  EXPECT_TRUE(b.Smu().GfxOffAllowed());
  EXPECT_EQ(flash::CurrentSmuMailboxBlock(), nullptr);
}

// The caller may work with a smaller ROM size than the part's (the buffer holds 1 MiB); the
// erase follows it, and the part's catalogue row keeps its size for the next opening.
TEST(SpiBoards, AWorkingSizeBelowThePartsLeavesThePartRowAlone) {
  spitest::SpiBoard b(R"("device_id": "0x6810")", *sim::FindSpiPart("W25Q32BV/FV"),
                      sim::RomSwRegisters::Base());
  CFlash& ctx = b.Ctx();
  ASSERT_TRUE(b.Pc().Select());
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  ASSERT_EQ(CFlash::GetRomSize(ctx), 0x400000u);
  const flash::SpiPartRow* row = ctx.spiPart;
  CFlash::SetRomSize(ctx, 0x100000);
  ctx.verifyAfterWrite = 0;
  EXPECT_EQ(CFlash::BulkErase(ctx), 0x100000u);
  EXPECT_EQ(ctx.lastOk, 1);
  EXPECT_EQ(row->size, 0x400000u);
  ASSERT_TRUE(CFlash::CloseAccess(ctx));
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  EXPECT_EQ(CFlash::GetRomSize(ctx), 0x400000u);
}

// The back-end set is one for the process; whichever context runs an operation drives it, and
// the context that created the set may be gone.
TEST(SpiBoards, TheBackendsServeTheContextThatRunsTheOperation) {
  auto first = flashtest::MakeContext();  // creates the set, and is selected nowhere
  const auto firstAddress = reinterpret_cast<uintptr_t>(first.get());
  spitest::SpiBoard b(R"("device_id": "0x6810")", *sim::FindSpiPart("W25X10"),
                      sim::RomSwRegisters::Base());
  ProgramAndReadBack(b, "W25X10", 0x1000);
  CFlash::Deinit(*first);
  first.reset();
  flash::BackendSet& set = *flash::Backends();
  EXPECT_NE(reinterpret_cast<uintptr_t>(set.genSpi->ctx), firstAddress);
  EXPECT_NE(reinterpret_cast<uintptr_t>(set.parallel->ctx), firstAddress);
  ProgramAndReadBack(b, "W25X10", 0x1000);
}

// Through the ROM aperture only what the window maps (0x60000 bytes) can be read; the rest of
// a larger chip is not handed back as 0xFF bytes.
TEST(SpiBoards, ApertureReadsEndAtTheMappedWindow) {
  // A ROM base the firmware assigned high: the 1 MiB window is used where it was found.
  spitest::SpiBoard b(R"("device_id": "0x6810", "rom_address": "0xD8000000")",
                      *sim::FindSpiPart("W25X80"), sim::RomSwRegisters::Base());
  CFlash& ctx = b.Ctx();
  auto image = Image(0x100000);
  std::copy(image.begin(), image.end(), b.Chip().Contents().begin());
  ctx.noAperture = 0;
  ASSERT_TRUE(b.Pc().Select());
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  std::vector<uint8_t> back(image.size());
  EXPECT_EQ(CFlash::Read(ctx, 0, back.size(), back.data()), 0x60000u);
  EXPECT_EQ(ctx.lastOk, 0);
  auto diff = std::mismatch(back.begin(), back.begin() + 0x60000, image.begin());
  EXPECT_EQ(diff.first - back.begin(), 0x60000);
}

// A text type table whose one board carries its SPI part on bare GPIO pins.
constexpr const char* kBitBangTable = R"(format 100
swspi_table 1
swspi_reg 1798 17a0 179c 17a4
swspi_bit 13 0 a 0 9 0 8 0
swspi_delay 1
type_table 1
type_table_entry2 0 0 "SW SPI" type_swspi 10000 1 1 1
asic "Bitbang 1234" CLASS_5 1 0 0 0 0
det_pcicmp 2 ffff 1234 1234 det_pass
spi_cmd_table 1
spi_cmd_code 9f c7 d8 6 4 5 1 0 3 2
spi_cmd_addr 0 0 0 0 0 0 0 0 3 3
spi_cmd_dummy 0 0 0 0 0 0 0 0 0 0
spi_cmd_status 1 1 2 2
spi_cmd_wp c 4 c c 80 80 8c 0
spi_type "M25P05" 10000 100 8000 1 20 20 10
end
)";

TEST(SpiBoards, BitBangedPartOnGpioPins) {
  spitest::SpiBoard b(R"("device_id": "0x1234")", *sim::FindSpiPart("M25P05"), std::nullopt,
                      kBitBangTable);
  ASSERT_EQ(b.Ctx().useParsedTable, 1);
  // Bit-banging is slow on the simulated bus: the blank check over the pins is left to the
  // back-end's own tests.
  ProgramAndReadBack(b, "M25P05", 0x2000, false);
  EXPECT_NE(b.Pins()->RisingEdges(), 0u);
  EXPECT_EQ(&flash::SelectBackend(b.Ctx()), flash::Backends()->genSpi.get());
}

// What one process programs, the next reads back: the chip's contents file named in the machine
// file outlives the machine.
TEST(SpiBoards, ProgrammedContentsSurviveTheMachine) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("romforge-spi-persist-" + std::to_string(std::random_device()()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto machineFile = dir / "machine.json";
  std::ofstream(machineFile) << R"({"devices": [{"kind": "gpu", "device_id": "0x6810",
      "spi": {"engine": "base", "chip": {"part": "W25X10", "contents": "vbios.bin"}}}]})";
  const auto image = Image(0x20000);
  {
    spitest::SpiBoard first(machineFile);
    CFlash& ctx = first.Ctx();
    ASSERT_TRUE(first.Pc().Select());
    ASSERT_TRUE(CFlash::OpenAccess(ctx));
    ASSERT_EQ(CFlash::BulkErase(ctx), 0x20000u);
    ASSERT_EQ(CFlash::Write(ctx, 0, image.size(), image.data()), image.size());
    EXPECT_TRUE(CFlash::CloseAccess(ctx));
    first.Pc().Machine().Flush();
    std::ifstream in(dir / "vbios.bin", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), image)
        << "the board writes its chip back on a flush";
  }
  {
    spitest::SpiBoard second(machineFile);
    CFlash& ctx = second.Ctx();
    for (uint8_t noAperture : {0, 1}) {
      SCOPED_TRACE(noAperture ? "SPI reads" : "ROM aperture");
      ctx.noAperture = noAperture;
      ASSERT_TRUE(second.Pc().Select());
      ASSERT_TRUE(CFlash::OpenAccess(ctx));
      second.Controller()->ClearTransactions();
      std::vector<uint8_t> back(image.size());
      EXPECT_EQ(CFlash::Read(ctx, 0, back.size(), back.data()), back.size());
      EXPECT_EQ(back, image);
      // Through the aperture the controller is asked only whether the chip is ready.
      size_t commands = 0;
      for (auto& t : second.Controller()->Transactions())
        if (t.commandBytes.at(0) != 0x05) ++commands;
      EXPECT_EQ(commands == 0, noAperture == 0);
      EXPECT_TRUE(CFlash::CloseAccess(ctx));
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
