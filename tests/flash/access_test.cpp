// What selection, open and close do on the bus, from the simulated machine's access log.
#include <gtest/gtest.h>

#include <string>

#include "flash/flash_context.h"
#include "sim/board/gpu_board.h"
#include "support/flash_fixture.h"
#include "support/sim_pc.h"

namespace {

using namespace flash;
using flashtest::SimPc;
using W = SimPc::ConfigWrite;

const char* kRom = R"("rom": {"size": "0x20000", "bytes": [85, 170, 64, 1, 2, 3]})";

std::vector<sim::Access> Maps(SimPc& pc) {
  return pc.Log().OfKind(sim::AccessKind::kMap);
}

TEST(MapRegisterBase, ALowRomBaseMovesNextToTheRegistersAndIsEnabledThere) {
  SimPc pc(std::string(
               R"([{"kind": "gpu", "device_id": "0x6650", "bar_address": {"5": "0xD0000000"}, )") +
           kRom + "}]");
  pc.Log().Clear();
  ASSERT_TRUE(MapRegisterBase(pc.Ctx(), 1, 0, 0, true));
  EXPECT_EQ(pc.ConfigWrites(),
            (std::vector<W>{{0x04, 2, 0x0007 | 2}, {0x32, 2, 0xD008}, {0x30, 2, 0}, {0x30, 1, 1}}));
  auto maps = Maps(pc);
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0].address, 0xD0000000u);
  EXPECT_EQ(maps[0].width, 0x60000u);
  EXPECT_EQ(maps[1].address, 0xD0080000u);
  EXPECT_EQ(pc.Ctx().savedRomBar, 0u);

  // Open enables decoding at the base the window shows, so the ROM is readable through it.
  pc.Ctx().deviceSelected = 1;
  pc.Log().Clear();
  ASSERT_TRUE(CFlash::OpenAccess(pc.Ctx()));
  auto writes = pc.ConfigWrites();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[1], (W{0x30, 4, 0xD0080001}));
  EXPECT_EQ(pc.Ctx().ReadRomByte(0), 0x55);
  EXPECT_EQ(pc.Ctx().ReadRomByte(1), 0xAA);

  // Close turns decoding off with the saved value; unmapping restores the saved registers.
  pc.Log().Clear();
  CFlash::CloseAccess(pc.Ctx());
  EXPECT_EQ(pc.ConfigWrites(), (std::vector<W>{{0x30, 4, 0}}));
  pc.Log().Clear();
  MapRegisterBase(pc.Ctx(), 0, 0, 0, false);
  EXPECT_EQ(pc.ConfigWrites(), (std::vector<W>{{0x04, 2, 0x0007}, {0x30, 4, 0}}));
  EXPECT_EQ(pc.Ctx().bus, 255);
  EXPECT_EQ(pc.Ctx().registerWindow, nullptr);
}

TEST(MapRegisterBase, AHighRomBaseIsUsedAsFound) {
  SimPc pc(std::string(R"([{"kind": "gpu", "device_id": "0x6650", "rom_address": "0xD8000000", )") +
           kRom + "}]");
  pc.Log().Clear();
  ASSERT_TRUE(MapRegisterBase(pc.Ctx(), 1, 0, 0, true));
  EXPECT_EQ(pc.ConfigWrites(), (std::vector<W>{{0x04, 2, 0x0007 | 2}, {0x30, 1, 1}}));
  ASSERT_EQ(Maps(pc).size(), 2u);
  EXPECT_EQ(Maps(pc)[1].address, 0xD8000000u);
  EXPECT_EQ(pc.Ctx().savedRomBar, 0xD8000000u);
}

TEST(MapRegisterBase, ADeviceWithoutRomApertureIsNeverReadAtAddressOne) {
  SimPc pc(std::string(R"([{"kind": "gpu", "device_id": "0x4D52", "class": "0x038000", )") + kRom +
           "}]");
  pc.Log().Clear();
  ASSERT_TRUE(pc.Select());
  CFlash& ctx = pc.Ctx();
  EXPECT_EQ(ctx.romBase, kNoRomAperture);
  EXPECT_EQ(Maps(pc).size(), 1u);  // the registers only
  EXPECT_TRUE(HasRomAperture(ctx));
  const uint64_t ports = pc.Machine().PortReads(0x3B4);
  uint8_t dest[4] = {7, 7, 7, 7};
  EXPECT_EQ(ctx.ReadRomBlock(0, 4, dest), 0u);
  EXPECT_EQ(dest[0], 7);
  EXPECT_EQ(ctx.ReadRomByte(0x10), 0xFF);
  ctx.WriteRomByte(0, 0);
  EXPECT_EQ(CFlash::BIOSSize(ctx, 0, nullptr, 0), 0u);
  EXPECT_EQ(pc.Machine().PortReads(0x3B4), ports) << "not even the settling read";
  EXPECT_TRUE(pc.Log().OfKind(sim::AccessKind::kMemoryRead).empty());
  // Only ECAM configuration writes reach physical memory.
  for (const sim::Access& a : pc.Log().OfKind(sim::AccessKind::kMemoryWrite))
    EXPECT_GE(a.address, pc.Machine().EcamBase());
}

TEST(MapRegisterBase, RefusesNonDisplayAndMissingFunctions) {
  SimPc pc(R"([{"kind": "gpu", "device_id": "0x6650", "class": "0x040000"}])");
  pc.Log().Clear();
  EXPECT_FALSE(MapRegisterBase(pc.Ctx(), 1, 0, 0, true));
  EXPECT_TRUE(pc.ConfigWrites().empty());
  EXPECT_TRUE(Maps(pc).empty());
  EXPECT_FALSE(MapRegisterBase(pc.Ctx(), 5, 0, 0, true));
  EXPECT_TRUE(pc.ConfigWrites(5).empty());
  EXPECT_FALSE(pc.Select(5));
}

TEST(MapRegisterBase, AlignRegisterMovesBar2BeforeItIsMapped) {
  SimPc pc(R"([{"kind": "gpu", "device_id": "0x6650", "register_bar": 2,
                "register_size": "0x40000", "bar_address": {"2": "0xC0040000"},
                "capabilities": [{"id": 16, "size": 20}]}])");
  pc.Ctx().alignRegister = 1;
  pc.Log().Clear();
  ASSERT_TRUE(MapRegisterBase(pc.Ctx(), 1, 0, 0, true));
  EXPECT_EQ(pc.Ctx().registerPhysical, 0xC0080000u);
  ASSERT_FALSE(Maps(pc).empty());
  EXPECT_EQ(Maps(pc)[0].address, 0xC0080000u);
  EXPECT_EQ(pc.Machine().Function({1, 0, 0})->BarAddress(2), 0xC0080000u);
}

// A class 6 chip: thirteen init entries on open, the ones with a close mask put back at close.
TEST(OpenAccess, InitListsAreAppliedAndRestored) {
  SimPc pc(R"([{"kind": "gpu", "device_id": "0x4D10", "class": "0x038000",
                "registers": {"0x4": "0x1234", "0x2C": "0x7", "0x44": "0xF0F0"}}])");
  CFlash& ctx = pc.Ctx();
  ASSERT_TRUE(pc.Select());
  EXPECT_EQ(ctx.commonInit.count, 13);
  auto& board = *pc.Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
  pc.Log().Clear();
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  EXPECT_EQ(board.RegisterRead(0x4), 0x1034u);   // (0x1234 & FFFF00FF) | 0x1000
  EXPECT_EQ(board.RegisterRead(0x2C), 0x7u);     // & FFFFFFFF | 1
  EXPECT_EQ(board.RegisterRead(0x44), 0xF1F0u);  // | 0x100
  // Each entry: read, write, then the posting read of 0x848.
  auto writes = pc.Log().OfKind(sim::AccessKind::kViewWrite);
  ASSERT_EQ(writes.size(), 13u);
  EXPECT_EQ(writes[0].address, ctx.registerPhysical + 0x0);
  EXPECT_EQ(writes[12].address, ctx.registerPhysical + 0x44);
  EXPECT_EQ(pc.RegisterReads(0x848), 13u);

  size_t logged = pc.Log().Size();
  ASSERT_TRUE(CFlash::OpenAccess(ctx));  // already open: nothing happens
  EXPECT_EQ(pc.Log().Size(), logged);

  board.RegisterWrite(0x44, 0xFFFF);
  board.RegisterWrite(0x2C, 0);
  ASSERT_TRUE(CFlash::CloseAccess(ctx));
  EXPECT_EQ(board.RegisterRead(0x0), 0u);        // saved 0 & FFFFFFFE
  EXPECT_EQ(board.RegisterRead(0x2C), 0x6u);     // saved 7 & FFFFFFFE
  EXPECT_EQ(board.RegisterRead(0x44), 0xF0F0u);  // saved F0F0 & FFFFFEFF
  EXPECT_EQ(board.RegisterRead(0x4), 0x1034u);   // no close mask: left as opened
  EXPECT_EQ(ctx.accessOpen, 0);
  logged = pc.Log().Size();
  EXPECT_TRUE(CFlash::CloseAccess(ctx));  // a second close does nothing
  EXPECT_EQ(pc.Log().Size(), logged);
}

TEST(OpenAccess, TheBridgeStrapAndWriteSwitchGoThroughTheIndexPair) {
  SimPc pc(R"([{"kind": "gpu", "device_id": "0x7A7A",
                "index_pairs": [{"index": "0xA0", "data": "0xA4",
                                 "registers": {"0x30": "0x1"},
                                 "straps": {"0x0": "0x12", "0xC0": "0x1000"}}]}])");
  CFlash& ctx = pc.Ctx();
  ASSERT_TRUE(pc.Select());
  auto& board = *pc.Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
  EXPECT_EQ(board.RegisterRead(0xA0), 0u);  // the walk put the probe's index back
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  EXPECT_EQ(ctx.strapValue, 2u);
  pc.Log().Clear();
  ASSERT_TRUE(CFlash::WriteSwitch(ctx, true));
  auto writes = pc.Log().OfKind(sim::AccessKind::kViewWrite);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].address - ctx.registerPhysical, 0xA0u);
  EXPECT_EQ(writes[0].value, 0x30u);
  EXPECT_EQ(writes[1].address - ctx.registerPhysical, 0xA4u);
  EXPECT_EQ(writes[1].value, 0x81u);
  EXPECT_EQ(writes[2].value, 0xA4u);
  pc.Log().Clear();
  ASSERT_TRUE(CFlash::CloseAccess(ctx));
  writes = pc.Log().OfKind(sim::AccessKind::kViewWrite);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[1].value, 0x01u);
  board.RegisterWrite(0xA0, 0x30);
  EXPECT_EQ(board.RegisterRead(0xA4), 0x01u);
}

// A configuration write that the driver refuses (as every one is refused where no ECAM base
// was found) fails the step that needed it, with a debug line, instead of passing unnoticed.
TEST(ConfigurationWrites, ALostWriteFailsTheStepThatNeededIt) {
  SimPc pc(std::string(R"([{"kind": "gpu", "device_id": "0x6650", "rom_address": "0xD8000000", )") +
           kRom + "}]");
  CFlash& ctx = pc.Ctx();
  sim::Machine& m = pc.Machine();
  const uint32_t kWrite = sim::request::kMemoryWrite;
  flashtest::DebugCapture debug(ctx);

  // Selection: the memory-decode write, then the ROM-decode enable.
  for (uint64_t nth : {1, 2}) {
    SCOPED_TRACE(nth);
    m.FailNth(kWrite, nth);
    debug.Clear();
    EXPECT_FALSE(pc.Select());
    EXPECT_NE(debug.Text().find(nth == 1 ? "configuration write failed\n" : "rom mapping error\n"),
              std::string::npos)
        << debug.Text();
    EXPECT_EQ(ctx.romWindow, nullptr);
    m.ClearFaults();
  }

  // Opening: the command and ROM base writes.
  ASSERT_TRUE(pc.Select());
  m.FailEvery(kWrite);
  debug.Clear();
  EXPECT_FALSE(CFlash::OpenAccess(ctx));
  EXPECT_EQ(ctx.accessOpen, 0);
  EXPECT_EQ(ctx.lastOk, 0);
  EXPECT_EQ(ctx.error, kErrorFailed);
  EXPECT_EQ(CFlash::GetRomSize(ctx), 0u) << "the type entry's size is not the ROM's";
  EXPECT_NE(debug.Text().find("configuration write failed\n"), std::string::npos) << debug.Text();
  uint8_t byte = 0;
  EXPECT_EQ(CFlash::Read(ctx, 0, 1, &byte), 0u) << "nothing is read behind a failed opening";
  m.ClearFaults();

  // Closing: decoding cannot be turned off again. The close still ends the access.
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  m.FailEvery(kWrite);
  debug.Clear();
  EXPECT_FALSE(CFlash::CloseAccess(ctx));
  EXPECT_EQ(ctx.lastOk, 0);
  EXPECT_EQ(ctx.accessOpen, 0);
  EXPECT_NE(debug.Text().find("rom decoding not restored\n"), std::string::npos) << debug.Text();
  m.ClearFaults();
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  EXPECT_TRUE(CFlash::CloseAccess(ctx));
}

TEST(HardwareMembers, NoRegisterAccessBeforeSelection) {
  SimPc pc(R"([{"kind": "gpu", "device_id": "0x6810"}])");
  uint64_t ports = pc.Machine().PortReads(0x3B4);
  EXPECT_EQ(pc.Ctx().ReadRegister(0x848), 0xFFFFFFFFu);
  pc.Ctx().WriteRegister(0x848, 1);
  EXPECT_EQ(pc.Machine().PortReads(0x3B4), ports + 1);  // the write's settling read only
  EXPECT_TRUE(pc.Log().OfKind(sim::AccessKind::kViewRead).empty());
}

TEST(HardwareMembers, PostingReadFollowsEachWrite) {
  SimPc pc(R"([{"kind": "gpu", "device_id": "0x6810"}, {"kind": "gpu", "device_id": "0x6840"}])");
  for (uint8_t bus : {1, 2}) {
    ASSERT_TRUE(pc.Select(bus));
    pc.Log().Clear();
    pc.Ctx().WriteRegister(0x1000, 5);
    auto entries = pc.Log().Entries();
    std::vector<sim::Access> bus_;
    for (const sim::Access& a : entries)
      if (a.kind == sim::AccessKind::kViewRead || a.kind == sim::AccessKind::kViewWrite)
        bus_.push_back(a);
    ASSERT_EQ(bus_.size(), 2u);
    EXPECT_EQ(bus_[0].kind, sim::AccessKind::kViewWrite);
    EXPECT_EQ(bus_[1].address - pc.Ctx().registerPhysical, bus == 1 ? 0x8B0u : 0x848u);
  }
}

}  // namespace
