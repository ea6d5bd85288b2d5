// The SiI1930 controller alone, driven byte by byte as an I2C master would, including sequences
// an updater never sends; its control pads; and its machine-file object.
#include "sim/sii1930/controller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "sim/board/gpu_board.h"
#include "sim/json_util.h"
#include "sim/machine.h"
#include "sim/sii1930/pin_block.h"

namespace sim {
namespace {

constexpr uint8_t kAddr = 0x58;

std::filesystem::path Data(const char* name) {
  const char* dir = std::getenv("ROMFORGE_TEST_DATA");
  return std::filesystem::path(dir ? dir : "tests/sim/data") / name;
}

struct Rig {
  uint64_t now = 0;
  Sii1930 dev{kAddr, 0x2107, [this] { return now; }};

  Rig() { dev.SetProgramLine(false); }  // programming mode unless a test says otherwise

  // START, address, register, data, STOP: the count of bytes acknowledged.
  size_t Write(uint8_t reg, std::vector<uint8_t> data) {
    dev.Start();
    size_t acked = 0;
    data.insert(data.begin(), reg);
    data.insert(data.begin(), uint8_t(kAddr << 1));
    for (uint8_t b : data) {
      if (!dev.Write(b)) break;
      ++acked;
    }
    dev.Stop();
    return acked;
  }
  std::vector<uint8_t> Read(uint8_t reg, size_t n) {
    dev.Start();
    EXPECT_TRUE(dev.Write(uint8_t(kAddr << 1)));
    EXPECT_TRUE(dev.Write(reg));
    dev.Start();
    EXPECT_TRUE(dev.Write(uint8_t(kAddr << 1 | 1)));
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) {
      out.push_back(dev.Read());
      dev.ReadAcknowledged(i + 1 < n);
    }
    dev.Stop();
    return out;
  }
  uint8_t Status() { return Read(0x49, 1)[0]; }
  void Wait(uint64_t us) { now += us * 1000; }
};

TEST(Sii1930, VersionIsLatchedByAWriteToItsLowByte) {
  Rig r;
  EXPECT_EQ(r.Read(0x1D, 2), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(r.Write(0x1E, {0}), 3u);
  EXPECT_EQ(r.Read(0x1D, 2), (std::vector<uint8_t>{0x21, 0x07}));
  // Another address is not this device.
  r.dev.Start();
  EXPECT_FALSE(r.dev.Write(0xA0));
  EXPECT_FALSE(r.dev.Write(0x1D));
  r.dev.Stop();
}

TEST(Sii1930, CommandRegistersOnlyInProgrammingMode) {
  Rig r;
  r.dev.SetProgramLine(true);
  EXPECT_EQ(r.Write(0x4A, {0x00}), 2u);  // address and register taken, data refused
  EXPECT_EQ(r.Status(), 0xFF);
  EXPECT_EQ(r.dev.CommandsStarted(), 0u);
  r.dev.SetProgramLine(false);
  EXPECT_EQ(r.Write(0x4A, {0x00}), 3u);
  EXPECT_EQ(r.Status(), 0);
}

TEST(Sii1930, EraseProgramAndChecksum) {
  Rig r;
  auto& flash = r.dev.Flash();
  std::fill(flash.begin(), flash.end(), uint8_t(0x5A));
  // Erase by an address in the middle of sector 2 (0x140): the whole sector, nothing else.
  EXPECT_EQ(r.Write(0x4A, {0x40, 0x01}), 4u);
  EXPECT_EQ(r.Write(0x49, {0x81}), 3u);
  EXPECT_EQ(r.Status(), 0xFF);
  EXPECT_EQ(r.Write(0x4A, {0x00}), 2u) << "busy: no writes taken";
  r.Wait(20000);
  EXPECT_EQ(r.Status(), 4);
  EXPECT_EQ(flash[0xFF], 0x5A);
  EXPECT_EQ(flash[0x100], 0xFF);
  EXPECT_EQ(flash[0x17F], 0xFF);
  EXPECT_EQ(flash[0x180], 0x5A);

  // Program "Wikipedia" in a 5- and a 4-byte piece; then again over it a byte with other bits:
  // programming only clears bits.
  const uint8_t text[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
  EXPECT_EQ(r.Write(0x40, {'W', 'i', 'k', 'i', 'p', 0, 0, 0, 0, 0x5B, 0x00, 0x01, 0, 0}), 16u);
  r.Wait(100);
  EXPECT_EQ(r.Status(), 4);
  EXPECT_EQ(r.Write(0x40, {'e', 'd', 'i', 'a', 0, 0, 0, 0, 0, 0x4B, 0x05, 0x01, 0, 0}), 16u);
  r.Wait(100);
  ASSERT_EQ(r.Status(), 4);
  EXPECT_TRUE(std::equal(text, text + 9, flash.begin() + 0x100));
  for (uint8_t b : {0xF0, 0x3C}) {
    EXPECT_EQ(r.Write(0x40, {b, 0, 0, 0, 0, 0, 0, 0, 0, 0x1B, 0x09, 0x01, 0, 0}), 16u);
    r.Wait(100);
  }
  EXPECT_EQ(r.dev.Flash()[0x109], 0x30);

  // Checksum of the nine bytes (code space from 0x4000): Adler-32, low byte first.
  EXPECT_EQ(r.Write(0x50, {0x00, 0x41, 0x08, 0x41}), 6u);
  EXPECT_EQ(r.Write(0x49, {0x82}), 3u);
  r.Wait(100000);
  ASSERT_EQ(r.Status(), 4);
  EXPECT_EQ(r.Read(0x54, 4), (std::vector<uint8_t>{0x98, 0x03, 0xE6, 0x11}));
  EXPECT_EQ(r.Write(0x54, {0}), 2u) << "the result is read-only";

  // A range outside the flash is refused.
  EXPECT_EQ(r.Write(0x50, {0x00, 0x3F, 0x08, 0x41}), 6u);
  EXPECT_EQ(r.Write(0x49, {0x82}), 3u);
  EXPECT_EQ(r.Status(), 2);
}

TEST(Sii1930, ResetLosesTheCommandAndBootTakesTime) {
  Rig r;
  r.dev.Flash()[0] = 0;
  r.Write(0x4A, {0x00, 0x00});
  r.Write(0x49, {0x81});
  r.dev.SetResetLine(false);
  r.dev.Start();
  EXPECT_FALSE(r.dev.Write(uint8_t(kAddr << 1))) << "held in reset";
  r.dev.Stop();
  r.dev.SetResetLine(true);
  EXPECT_EQ(r.dev.Restarts(), 1u);
  r.dev.Start();
  EXPECT_FALSE(r.dev.Write(uint8_t(kAddr << 1))) << "still booting";
  r.dev.Stop();
  r.Wait(200000);
  EXPECT_EQ(r.Status(), 0) << "the erase did not survive the reset";
  r.Wait(1000000);
  EXPECT_EQ(r.dev.Flash()[0], 0);
}

TEST(Sii1930, Knobs) {
  Rig r;
  r.dev.Knobs().stuckCommand = 0x07;
  r.Write(0x49, {0x07});
  r.Wait(100000000);
  EXPECT_EQ(r.Status(), 0xFF);
  EXPECT_EQ(r.dev.FinishedUpdates(), 0u);

  Rig m;
  m.dev.Knobs().checksumMismatch = true;
  m.Write(0x50, {0x00, 0x40, 0x00, 0x40});
  m.Write(0x49, {0x82});
  m.Wait(100000);
  // One byte of 0xFF: a = 0x100, b = 0x100; one more than that.
  EXPECT_EQ(m.Read(0x54, 4), (std::vector<uint8_t>{0x01, 0x01, 0x00, 0x01}));
}

TEST(SiiPinBlock, APadDrivesOnlyWhenBothEnablesAreSet) {
  uint64_t now = 0;
  Sii1930 dev(kAddr, 0, [&] { return now; });
  SiiPinConfig c;
  c.resetBit = 5;
  c.programBit = 4;
  c.outputReset = 0;  // both outputs low
  SiiPinBlock pins(c, dev);
  EXPECT_TRUE(pins.ProgramLine());
  EXPECT_FALSE(dev.ProgrammingMode());
  pins.Write32(0x198, 0x10);
  EXPECT_TRUE(pins.ProgramLine()) << "one enable is not enough";
  pins.Write32(0x1A0, 0x10);
  EXPECT_FALSE(pins.ProgramLine());
  EXPECT_TRUE(dev.ProgrammingMode());
  pins.Write32(0x198, 0x30);
  pins.Write32(0x1A0, 0x30);
  EXPECT_TRUE(dev.InReset());
  pins.Write32(0x19C, 0x20);
  EXPECT_FALSE(dev.InReset());
  EXPECT_EQ(pins.Read32(0x19C), 0x20u);
  EXPECT_FALSE(pins.Claims(0x1C0));
}

TEST(SiiBoard, MachineFileObject) {
  auto m = Machine::FromFile(Data("sii1930_board.json"));
  auto* board = m->FunctionAs<GpuBoard>({1, 0, 0});
  ASSERT_TRUE(board && board->Sii() && board->SiiPins());
  EXPECT_EQ(board->Sii()->Address(), 0x58);
  EXPECT_EQ(board->SiiPins()->Config().enable1, 0xC54u);
  EXPECT_EQ(board->Sii()->Knobs().stuckCommand, 0u);
  // The pads reach the controller through the board's registers.
  board->RegisterWrite(0xC54, 1u << 4);
  board->RegisterWrite(0xC5C, 1u << 4);
  board->RegisterWrite(0xC58, 0);
  EXPECT_TRUE(board->Sii()->ProgrammingMode());

  const char* bad[] = {
      R"({"sii1930": {"adress": 88}})",
      R"({"sii1930": {"pins": {"set": "c"}}})",
      R"({"sii1930": {"pins": {"reset": 4, "program": 4}}})",
      R"({"sii1930": {"faults": {"stuck_command": "0x99"}}})",
  };
  for (const char* keys : bad) {
    std::string device = std::string(R"({"devices": [{"kind": "gpu", )") + (keys + 1) + "]}";
    EXPECT_THROW(Machine::FromJson(device, std::filesystem::temp_directory_path()), MachineError)
        << keys;
  }
}

}  // namespace
}  // namespace sim
