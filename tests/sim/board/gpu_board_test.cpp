// Graphics boards from machine files: the SPI flash behind each engine kind answers on the
// board's registers and shows in the ROM window, the SMU mailbox, GFX-off state and shader
// arrays are where the file puts them, and malformed entries are refused by name.
#include "sim/board/gpu_board.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sim/json_util.h"
#include "sim/machine.h"
#include "support/driver_records.h"

namespace {

constexpr sim::PciLocation kBoard{1, 0, 0};

// Wraps one device entry into a whole machine file. Relative file names in the entry, such as
// chip.bin, are looked up in dir, so a test that writes its own files must pass the directory it
// wrote them to.
std::unique_ptr<sim::Machine> Build(const std::string& device,
                                    const std::filesystem::path& dir = ".") {
  return sim::Machine::FromJson(R"({"devices": [)" + device + "]}", dir);
}

// Data register of the pair when the register sits in SMN space.
uint32_t Read(sim::GpuBoard& b, const sim::RomSwRegisters& r, uint32_t offset) {
  // The pad registers are reached directly even for an engine whose other registers are in SMN
  // space. Every other SMN read first moves the shared index register and leaves it there, so a
  // caller can't rely on an index it set earlier.
  if (!r.inSmn || offset == r.padMask || offset == r.padA || offset == r.padY)
    return b.RegisterRead(offset);
  b.RegisterWrite(sim::kSmnIndexReg, offset);
  return b.RegisterRead(sim::kSmnDataReg);
}

// Unlike Read, this makes no exception for the pads: with inSmn set, a pad offset would go to the
// index register. Pad registers are therefore written with RegisterWrite, as
// ReadIdThroughController does for padMask.
void Write(sim::GpuBoard& b, const sim::RomSwRegisters& r, uint32_t offset, uint32_t value) {
  if (!r.inSmn) return b.RegisterWrite(offset, value);
  b.RegisterWrite(sim::kSmnIndexReg, offset);
  b.RegisterWrite(sim::kSmnDataReg, value);
}

// The JEDEC ID (0x9F, three bytes in) as the controller's registers run it, once software
// control is selected and the pads are handed over.
uint32_t ReadIdThroughController(sim::GpuBoard& b, const sim::RomSwRegisters& r) {
  b.RegisterWrite(r.padMask, b.RegisterRead(r.padMask) & ~r.pads);
  Write(b, r, r.romCtl, 0x04000000);
  if (r.hasRomCtl2) Write(b, r, r.romCtl2, r.romCtl2Override);
  // The status has to be zero before the command starts, because the loop below takes the first
  // nonzero value as completion. A leftover status would end the wait at once and the data would
  // be read too early.
  Write(b, r, r.swStatus, 0);
  Write(b, r, r.swCommand, 0x9F);
  Write(b, r, r.swCntl, 3 | r.readBit);
  // Bounded so that a controller that never completes ends in a failed comparison, not a hang. Ten
  // reads are enough for the test below, which configures four polls.
  for (int i = 0; i < 10 && Read(b, r, r.swStatus) == 0; ++i) {
  }
  // Three bytes fill the low 24 bits, first byte lowest: C2, 20, 11 read back as 0x1120C2. The top
  // byte is not part of the answer and is masked off.
  return Read(b, r, r.swData) & 0xFFFFFF;
}

TEST(GpuBoardSpi, EveryEngineReachesTheChipAndTheRomWindowShowsIt) {
  const auto dir = simtest::TempDir("gpu-spi");
  // Erased flash reads 0xFF, so the marked bytes stand out. The first two read as 0xAA55 in one
  // little-endian access, and the one at 0x1FFFF, the last of 0x20000, shows whether the window
  // reaches the end of the chip.
  std::vector<uint8_t> contents(0x20000, 0xFF);
  contents[0] = 0x55;
  contents[1] = 0xAA;
  contents[0x1FFFF] = 0x5A;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // machine opens the file.
  std::ofstream(dir / "chip.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(contents.data()), std::streamsize(contents.size()));
  for (const auto& [engine, regs] : sim::RomSwRegisterSets()) {
    SCOPED_TRACE(engine);
    auto m = Build(std::string(R"({"kind": "gpu", "rom_address": "auto", "spi": {"engine": ")") +
                       engine + R"(", "chip": {"id": ["0xC2", "0x20", "0x11"], "size": "0x20000",
                       "contents": "chip.bin"}, "controller": {"polls": 4}}})",
                   dir);
    auto* b = m->FunctionAs<sim::GpuBoard>(kBoard);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->RomSw(), nullptr);
    EXPECT_EQ(b->RomSw()->Knobs().pollsToComplete, 4u);
    EXPECT_EQ(ReadIdThroughController(*b, regs), 0x1120C2u);
    EXPECT_EQ(b->RomSw()->Transactions().size(), 1u);

    // Offset 0x30 is the expansion ROM BAR, and its bit 0 is the decode enable. The address is
    // taken without that bit, then written back with it set to open the window.
    const uint32_t rom = m->ConfigRead(kBoard, 0x30, 4) & ~1u;
    ASSERT_NE(rom, 0u);
    EXPECT_EQ(m->ConfigRead(kBoard, 0x30, 4) & 1, 0u);
    EXPECT_EQ(m->MemoryRead(rom, 2), 0xFFFFu) << "the ROM window is off until enabled";
    m->ConfigWrite(kBoard, 0x30, 4, rom | 1);
    EXPECT_EQ(m->MemoryRead(rom, 2), 0xAA55u);
    EXPECT_EQ(m->MemoryRead(rom + 0x1FFFF, 1), 0x5Au) << "the window spans the chip";
    b->SpiChip()->Contents()[2] = 0x42;
    EXPECT_EQ(m->MemoryRead(rom + 2, 1), 0x42u) << "the window shows the live array";
    b->SpiChip()->Contents()[2] = 0xFF;
  }
}

// SPI mode 0 on the pins: chip select low, eight clocks per byte, data in read while high.
std::vector<uint8_t> BitBang(sim::GpuBoard& b, const sim::SpiPinConfig& p,
                             const std::vector<uint8_t>& out, size_t in) {
  // Changes one bit and writes the others back, since several pins may share a register: clock and
  // data out both live in 0x179C by default. An inverted pin stores the opposite level, so pulling
  // an inverted chip select low writes a 1.
  auto set = [&](const sim::SpiPin& pin, bool level) {
    uint32_t v = b.RegisterRead(pin.reg) & ~(1u << pin.bit);
    b.RegisterWrite(pin.reg, v | uint32_t(level != pin.invert) << pin.bit);
  };
  std::vector<uint8_t> got;
  set(p.chipSelect, false);
  // Output and input run as one stream with the chip select held throughout; bytes clocked in
  // during the output part are dropped. For {0x9F} and three bytes in, four bytes are clocked, the
  // last three are returned, and zeros go out while reading.
  for (size_t i = 0; i < out.size() + in; ++i) {
    uint8_t byte = i < out.size() ? out[i] : 0, read = 0;
    for (int bit = 7; bit >= 0; --bit) {
      set(p.dataOut, (byte >> bit) & 1);
      set(p.clock, true);
      bool level = (b.RegisterRead(p.dataIn.reg) >> p.dataIn.bit & 1) != p.dataIn.invert;
      read = uint8_t(read << 1 | level);
      set(p.clock, false);
    }
    if (i >= out.size()) got.push_back(read);
  }
  set(p.chipSelect, true);
  return got;
}

TEST(GpuBoardSpi, PinsDefaultToTheBuiltInTableAndCanMove) {
  auto m = Build(R"({"kind": "gpu", "spi": {"engine": "pins", "chip": {"part": "M25P05"}}})");
  auto* b = m->FunctionAs<sim::GpuBoard>(kBoard);
  ASSERT_NE(b->SpiPins(), nullptr);
  EXPECT_EQ(b->RegisterRead(0x179C), 1u << 19) << "chip select idles high";
  sim::SpiPinConfig builtIn{{0x179C, 19}, {0x179C, 10}, {0x179C, 9}, {0x17A4, 8}, {}, {}, {}};
  EXPECT_EQ(BitBang(*b, builtIn, {0x9F}, 3), (std::vector<uint8_t>{0x20, 0x20, 0x10}));
  // BAR sizing: ones are written to the address bits, and the ones that stick give the size.
  // 0xFFFF0000 leaves the 16 low bits at zero, which means 0x10000 bytes, the size of this chip.
  m->ConfigWrite(kBoard, 0x30, 4, 0xFFFFF800);
  EXPECT_EQ(m->ConfigRead(kBoard, 0x30, 4), 0xFFFF0000u) << "a 64 KiB ROM window";

  // The pads drive only with their outputs enabled, as the file's reset values leave them.
  m = Build(R"({"kind": "gpu", "spi": {"engine": "pins", "chip": {"part": "M25P05"},
      "pins": {"registers": {"0x1798": "0x80700", "0x17A0": 0, "0x179C": "0x80000"}}}})");
  // Assigning m destroyed the previous machine and its board, so b has to be fetched again after
  // each Build.
  b = m->FunctionAs<sim::GpuBoard>(kBoard);
  EXPECT_EQ(BitBang(*b, builtIn, {0x9F}, 3), (std::vector<uint8_t>(3, 0xFF)));
  // 0x80600 is bits 19, 10 and 9, the same positions as chip select, clock and data out in 0x179C.
  // Until they are set here the chip sees no command and the reads give 0xFF.
  b->RegisterWrite(0x17A0, 0x80600);
  EXPECT_EQ(BitBang(*b, builtIn, {0x9F}, 3), (std::vector<uint8_t>{0x20, 0x20, 0x10}));

  m = Build(R"({"kind": "gpu", "spi": {"engine": "pins", "chip": {"part": "M25P05"},
      "pins": {"chip_select": {"register": "0x40", "bit": 0, "invert": true},
               "clock": {"register": "0x40", "bit": 1}, "data_out": {"register": "0x40", "bit": 2},
               "data_in": {"register": "0x44", "bit": 31}}}})");
  b = m->FunctionAs<sim::GpuBoard>(kBoard);
  sim::SpiPinConfig moved{{0x40, 0, true}, {0x40, 1}, {0x40, 2}, {0x44, 31}, {}, {}, {}};
  EXPECT_EQ(BitBang(*b, moved, {0x9F}, 3), (std::vector<uint8_t>{0x20, 0x20, 0x10}));
  b->RegisterWrite(0x179C, 7);
  EXPECT_EQ(b->RegisterRead(0x179C), 7u) << "the default pin registers are plain storage again";
}

TEST(GpuBoardSpi, ControllerResetValuesAndSplitDataWindow) {
  auto m = Build(R"({"kind": "gpu", "spi": {"engine": "smn", "chip": {"part": "W25X10"},
      "controller": {"registers": {"0xC0600004": "0x0C000011", "0x610": "0x80000"},
                     "split_data_window": {"first_byte": 216, "address": "0xC0600110"}}}})");
  auto* b = m->FunctionAs<sim::GpuBoard>(kBoard);
  const auto r = sim::RomSwRegisters::Smn();
  EXPECT_EQ(Read(*b, r, r.romCtl), 0x0C000011u);
  EXPECT_EQ(b->RegisterRead(r.padA), 0x80000u);
  b->RegisterWrite(sim::kSmnIndexReg, 0xC0600110);
  b->RegisterWrite(sim::kSmnDataReg, 0x12345678);
  EXPECT_EQ(b->RomSw()->Peek(0xC0600110), 0x12345678u) << "byte 216 moved to the second window";
}

TEST(GpuBoardParts, SmuGfxOffAndShaderArrays) {
  auto m = Build(R"({"kind": "gpu", "smu": {"busy_polls": 1, "replies": {"0x46": "0xFE"}},
      "gfx_off": true, "shader_arrays": [{"se": 1, "sh": 0, "disabled_a": "0x3",
      "disabled_b": "0x4"}], "index_pairs": [{"index": "0x38", "data": "0x3C",
      "registers": {"0x10": 9}}]})");
  auto* b = m->FunctionAs<sim::GpuBoard>(kBoard);
  ASSERT_NE(b->Smu(), nullptr);
  const sim::SmuMailboxRegisters smu;
  EXPECT_EQ(b->RegisterRead(smu.response), 1u) << "ready at reset";
  // The response is 1 at reset, so it is cleared before the message is sent; otherwise the old
  // value could be taken for the reply. With one busy poll the first read gives 0 and the second
  // the scripted 0xFE.
  b->RegisterWrite(smu.response, 0);
  b->RegisterWrite(smu.message, 0x46);
  EXPECT_EQ(b->RegisterRead(smu.response), 0u);
  EXPECT_EQ(b->RegisterRead(smu.response), 0xFEu) << "the reply for 0x46 after one busy poll";
  b->RegisterWrite(sim::kGfxOffIndexReg, sim::kGfxOffState);
  EXPECT_EQ(b->RegisterRead(sim::kGfxOffDataReg), 1u);
  b->RegisterWrite(sim::kGfxOffIndexReg, 0x10);
  EXPECT_EQ(b->RegisterRead(sim::kGfxOffDataReg), 9u) << "joins the pair the file lists";
  const sim::ShaderArrayRegisters sa;
  // Selects se 1, sh 0, the array listed in the file. Its masks show from bit 16 up, so 0x3 reads
  // as 0x30000 and 0x4 as 0x40000. The index written after that selects an array the file doesn't
  // list, which reads as 0.
  b->RegisterWrite(sa.index, 0x40010000);
  EXPECT_EQ(b->RegisterRead(sa.configA), 0x30000u);
  EXPECT_EQ(b->RegisterRead(sa.configB), 0x40000u);
  b->RegisterWrite(sa.index, 0x40000000);
  EXPECT_EQ(b->RegisterRead(sa.configA), 0u);

  m = Build(R"({"kind": "gpu"})");
  b = m->FunctionAs<sim::GpuBoard>(kBoard);
  EXPECT_EQ(b->Smu(), nullptr);
  EXPECT_EQ(b->ShaderArrays(), nullptr);
  EXPECT_EQ(b->SpiChip(), nullptr);
  EXPECT_EQ(b->IndexPairFile(sim::kGfxOffDataReg), nullptr);
  EXPECT_EQ(m->ConfigRead(kBoard, 0x30, 4), 0u) << "no ROM, no expansion-ROM BAR";
}

TEST(GpuBoardMachineFile, MalformedEntriesAreRefusedByName) {
  const auto dir = simtest::TempDir("gpu-bad");
  // Seeking to 0x1000000 and writing one byte makes a file of 16 MiB plus one byte, just over the
  // limit, without writing the contents out.
  std::ofstream(dir / "big.rom", std::ios::binary).write("", 0).seekp(0x1000000).put('x');
  struct Case {
    const char* keys;
    const char* message;
  } cases[] = {
      {R"("capabilities": [{"id": 1, "size": 0}])", "capabilities.size"},
      {R"("capabilities": [{"id": 1, "size": 1}])", "capabilities.size"},
      {R"("capabilities": [{"id": 1, "colour": 1}])", "capabilities.colour"},
      {R"("colour": "red")", "gpu.colour"},
      {R"("rom": {"size": "0x2000000"})", "rom.size"},
      {R"("rom": {"file": "big.rom"})", "16 MiB"},
      {R"("rom": {"bytes": [256]})", "rom.bytes"},
      {R"("rom": {"name": "x"})", "gpu.rom.name"},
      {R"("revision": 256)", "revision"},
      {R"("register_bar": 3)", "register_bar"},
      {R"("register_size": "0x30000")", "register_size"},
      {R"("registers": {"0x10": "0x100000000"})", "registers.0x10"},
      {R"("index_pairs": [{"index": 1, "data": 2, "straps": {}, "value": 1}])",
       "index_pairs.value"},
      {R"("gfx_off": 1)", "gfx_off"},
      {R"("smu": {"polls": 1})", "polls"},
      {R"("shader_arrays": [{"se": 0, "cu": 1}])", "shader_arrays.cu"},
      {R"("spi": {"engine": "fast", "chip": {"part": "W25X10"}})", "spi.engine"},
      {R"("spi": {"engine": "base"})", "spi.chip"},
      {R"("spi": "W25X10")", "spi: expected an object"},
      {R"("spi": {"engine": "base", "chip": {"part": "W25X10"}, "controller": 3})",
       "spi.controller: expected an object"},
      {R"("spi": {"engine": "base", "chip": {"part": "W25X10"}, "clock": 1})", "gpu.spi.clock"},
      {R"("spi": {"engine": "base", "chip": {"part": "NOSUCH"}})", "NOSUCH"},
      {R"("spi": {"engine": "base", "chip": {"part": "W25X10", "speed": 1}})", "speed"},
      {R"("spi": {"engine": "base", "chip": {"part": "W25X10"}, "pins": {}})", "spi.pins"},
      {R"("spi": {"engine": "pins", "chip": {"part": "W25X10"}, "controller": {}})",
       "spi.controller"},
      {R"("spi": {"engine": "base", "chip": {"part": "W25X10"}, "controller": {"poll": 1}})",
       "controller.poll"},
      {R"("spi": {"engine": "base", "chip": {"part": "W25X10"},
          "controller": {"registers": {"0x1618": 1}}})",
       "controller.registers.0x1618"},
      {R"("spi": {"engine": "pins", "chip": {"part": "W25X10"},
          "pins": {"clock": {"register": 64, "bit": 32}}})",
       "pins.clock.bit"},
      {R"("spi": {"engine": "pins", "chip": {"part": "W25X10"}, "pins": {"clock": {"bit": 1}}})",
       "pins.clock"},
      {R"("spi": {"engine": "base", "chip": {"part": "W25X10"}}, "rom": {"file": "x.rom"})",
       "gpu.rom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    try {
      Build(std::string(R"({"kind": "gpu", )") + c.keys + "}", dir);
      // Reached only when Build returns, which means the entry was accepted. An exception of
      // another type isn't caught here and fails the test through gtest, so the remaining cases
      // would not run.
      ADD_FAILURE() << "accepted";
    } catch (const sim::MachineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
