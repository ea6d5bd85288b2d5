// The example machine files: the minimal one gives the documented defaults, the rich one sets
// every core key and each of them shows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/firmware_tables.h"
#include "sim/board/gpu_board.h"
#include "sim/machine.h"
#include "support/driver_records.h"

namespace {

using platform::RegistryRoot;
using simtest::Le32;
using simtest::Le64;

std::filesystem::path Data(const char* name) {
  const char* dir = std::getenv("ROMFORGE_TEST_DATA");
  return std::filesystem::path(dir ? dir : "tests/sim/data") / name;
}

const char kAdapters[] = "HARDWARE\\DESCRIPTION\\System\\MultifunctionAdapter";

TEST(Examples, MinimalMachineHasTheDefaults) {
  auto m = sim::Machine::FromFile(Data("minimal.json"));
  platform::Services sv = m->Services();
  ASSERT_TRUE(sv.driver->Open());
  auto& d = *sv.driver;
  EXPECT_EQ(simtest::ConfigRead(d, 0, 0, 0, 0x0A, 2), 0x0600u) << "host bridge";
  EXPECT_EQ(simtest::ConfigRead(d, 0, 1, 0, 0x18, 4), 0x00010100u) << "root port to bus 1";
  EXPECT_EQ(*simtest::ConfigRead(d, 0, 1, 0, 0x3C, 4) >> 16 & 8, 8u) << "VGA Enable";
  EXPECT_EQ(simtest::ConfigRead(d, 1, 0, 0, 0x00, 4), 0x68101002u) << "the board";
  EXPECT_EQ(*simtest::ConfigRead(d, 1, 0, 0, 0x04, 2) & 3, 3u) << "decoding on";
  EXPECT_EQ(m->EcamBase(), 0xE0000000u);
  EXPECT_EQ(m->MemoryRead(0xE0000000 + (1 << 20), 4), 0x68101002u) << "ECAM for bus 1";
  EXPECT_EQ(m->MemoryRead(m->RsdpAddress() + 15, 1), 2u) << "RSDP revision 2";
  EXPECT_NE(m->RsdtAddress(), 0u);
  EXPECT_NE(m->XsdtAddress(), 0u);
  EXPECT_EQ(sv.firmware->Get(platform::FourCC("ACPI"), platform::TableId("MCFG"), nullptr, 0), 60u);
  EXPECT_TRUE(sv.registry->KeyExists(RegistryRoot::LocalMachine, std::string(kAdapters) + "\\1"));
  EXPECT_EQ(sv.system->NativeArchitecture(), 9);
  EXPECT_TRUE(sv.system->IsWindows62OrLater());
  EXPECT_EQ(sv.clock->PerformanceFrequency(), 10000000u);
}

TEST(Examples, RichMachineShowsEveryKey) {
  auto m = sim::Machine::FromFile(Data("rich.json"));
  platform::Services sv = m->Services();
  ASSERT_TRUE(sv.driver->Open());
  auto& d = *sv.driver;

  // system, clock
  EXPECT_EQ(sv.system->NativeArchitecture(), 0);
  EXPECT_FALSE(sv.system->IsWindows62OrLater());
  EXPECT_EQ(sv.clock->PerformanceFrequency(), 3579545u);
  EXPECT_GE(m->Clock().NowNs(), 5000000u) << "start_ms";
  uint64_t t = m->Clock().NowNs();
  simtest::ConfigRead(d, 0, 0, 0, 0, 4);
  EXPECT_EQ(m->Clock().NowNs() - t, 250u) << "access_ns";
  t = m->Clock().NowNs();
  sv.clock->PerformanceCounter();
  EXPECT_EQ(m->Clock().NowNs() - t, 100u) << "counter_read_ns";

  // host_bridge, the explicit bridge, the board with its second function, the automatic port
  EXPECT_EQ(simtest::ConfigRead(d, 0, 0, 0, 0x00, 4), 0x3E108086u);
  EXPECT_EQ(simtest::ConfigRead(d, 0, 0, 0, 0x08, 1), 2u);
  EXPECT_EQ(simtest::ConfigRead(d, 0, 2, 0, 0x00, 4), 0x19018086u);
  EXPECT_EQ(simtest::ConfigRead(d, 0, 2, 0, 0x18, 4), 0x00030200u);
  EXPECT_EQ(*simtest::ConfigRead(d, 0, 2, 0, 0x3C, 4) >> 16 & 8, 8u);
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 0, 0x00, 4), 0x68101002u);
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 0, 0x08, 4), 0x03000081u);
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 0, 0x2C, 4), 0x04231043u);
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 0, 0x04, 2), 3u) << "command";
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 0, 0x0E, 1), 0x80u) << "multi-function";
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 1, 0x08, 4), 0x04030000u);
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 0, 0x10, 4), 0x9000000Cu) << "64-bit BAR from mmio";
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 0, 0x14, 4), 0u);
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 0, 0x18, 4), 0xA8000000u) << "bar_address";
  const uint32_t rom = *simtest::ConfigRead(d, 2, 0, 0, 0x30, 4);
  EXPECT_EQ(rom, 0xA0000000u) << "rom_address auto, enable bit 0";
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 0, 0x34, 1), 0x40u);
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 0, 0x40, 2), 0x4801u);
  EXPECT_EQ(simtest::ConfigRead(d, 2, 0, 0, 0x48, 4), 0x00020010u);
  EXPECT_EQ(simtest::ConfigRead(d, 0, 1, 0, 0x18, 4), 0x00040400u) << "next bus after 3";
  EXPECT_EQ(*simtest::ConfigRead(d, 0, 1, 0, 0x3C, 4) >> 16 & 8, 0u) << "vga_bridge false";
  EXPECT_EQ(simtest::ConfigRead(d, 4, 0, 0, 0x08, 4), 0x02000000u);
  m->ConfigWrite({2, 0, 0}, 0x30, 1, 1);
  EXPECT_EQ(m->MemoryRead(0xA0000000, 2), 0xAA55u) << "the ROM file";
  EXPECT_EQ(m->MemoryRead(0xA0000000 + 0x200, 1), 0xFFu) << "past the file";

  // ecam, acpi
  EXPECT_EQ(m->EcamBase(), 0xB0000000u);
  EXPECT_EQ(m->MemoryRead(0xB0000000 + (2 << 20), 4), 0x68101002u);
  EXPECT_EQ(m->MemoryRead(0xB0000000 + (64 << 20), 4), 0xFFFFFFFFu) << "past end_bus";
  EXPECT_EQ(m->RsdpAddress(), 0xE4321u);
  EXPECT_EQ(m->XsdtAddress() >> 16, 0x7FE0u) << "tables_address";
  EXPECT_EQ(m->MemoryRead(m->XsdtAddress() + 4, 4), 36u + 4 * 8) << "three fillers and MCFG";
  EXPECT_EQ(m->MemoryRead(m->McfgAddress() + 55, 1), 63u);
  EXPECT_EQ(sv.firmware->Get(platform::FourCC("ACPI"), platform::TableId("MCFG"), nullptr, 0), 0u);
  auto data = sv.registry->QueryValue(RegistryRoot::LocalMachine, std::string(kAdapters) + "\\1",
                                      "Configuration Data", 40960);
  ASSERT_TRUE(data);
  EXPECT_EQ(Le64(data->data, 32), m->XsdtAddress()) << "registry_root";

  // memory, legacy_video_bios, ports, faults
  EXPECT_EQ(m->MemoryRead(0x100000000, 1), 0xAAu);
  EXPECT_EQ(m->MemoryRead(0xC0000, 4), 0x0004AA55u);
  EXPECT_EQ(m->MemoryRead(0xC0200, 1), 0xFFu);
  auto port = [&](uint16_t p) -> std::optional<uint32_t> {
    auto r = simtest::PortRecord(p);
    if (!simtest::Send(d, sim::request::kPortRead, r)) return std::nullopt;
    return Le32(r, 4);
  };
  EXPECT_EQ(port(0x3B4), 0x5Au);
  EXPECT_EQ(port(0x80), 7u);
  EXPECT_EQ(port(0x80), std::nullopt) << "the third port read fails";
  EXPECT_EQ(port(0xCFC), 0xFFFFFFFFu);

  // registry values
  auto value = [&](RegistryRoot root, const char* key, const char* name) {
    auto v = sv.registry->QueryValue(root, key, name, 4096);
    return v ? *v : platform::RegistryValue{};
  };
  platform::RegistryValue mode = value(RegistryRoot::LocalMachine, "SOFTWARE\\Romforge", "Mode");
  EXPECT_EQ(mode.type, platform::kRegSz);
  EXPECT_EQ(platform::RegistryString(mode), "test");
  EXPECT_EQ(value(RegistryRoot::LocalMachine, "SOFTWARE\\Romforge", "Level").data,
            (std::vector<uint8_t>{0x20, 0, 0, 0}));
  platform::RegistryValue bytes =
      value(RegistryRoot::CurrentUser, "Software\\Romforge\\Blob", "Bytes");
  EXPECT_EQ(bytes.type, platform::kRegBinary);
  EXPECT_EQ(bytes.data, (std::vector<uint8_t>{1, 2, 255}));
  EXPECT_TRUE(sv.registry->KeyExists(RegistryRoot::LocalMachine, "SOFTWARE\\Romforge\\Empty"));
  EXPECT_EQ(sv.registry->SubkeyName(RegistryRoot::LocalMachine, "SOFTWARE\\Romforge", 0), "Empty");
}

// Two graphics boards with their VBIOS in SPI flash: one behind a ROM_SW controller with the
// SMU mailbox, GFX-off state and shader arrays, one on bare GPIO pins. Reading it changes
// nothing, so the example's contents file is not rewritten.
TEST(Examples, SpiBoardMachineShowsItsParts) {
  const auto contents = Data("spi_vbios.bin");
  const auto written = std::filesystem::last_write_time(contents);
  {
    auto m = sim::Machine::FromFile(Data("spi_board.json"));
    auto* b = m->FunctionAs<sim::GpuBoard>({1, 0, 0});
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->RomSw(), nullptr);
    EXPECT_EQ(m->ConfigRead({1, 0, 0}, 0, 4), 0x69A11002u);
    const uint32_t rom = m->ConfigRead({1, 0, 0}, 0x30, 4);
    m->ConfigWrite({1, 0, 0}, 0x30, 4, rom | 1);
    EXPECT_EQ(m->MemoryRead(rom, 4), 0x0040AA55u) << "the chip's image in the ROM window";
    EXPECT_EQ(m->MemoryRead(rom + 0x8000, 1), 0xFFu);

    const sim::RomSwRegisters r = sim::RomSwRegisters::PellamSet2();
    const uint64_t regs = m->ConfigRead({1, 0, 0}, 0x24, 4) & ~0xFull;
    EXPECT_EQ(m->MemoryRead(regs + r.romCtl, 4), 0x0C000011u) << "controller reset value";
    m->MemoryWrite(regs + r.padMask, 4, m->MemoryRead(regs + r.padMask, 4) & ~r.pads);
    m->MemoryWrite(regs + r.romCtl, 4, 0x04000011);  // software control of the SPI bus
    m->MemoryWrite(regs + r.swCommand, 4, 0x9F);
    m->MemoryWrite(regs + r.swCntl, 4, 3 | r.readBit);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m->MemoryRead(regs + r.swStatus, 4), 0u) << "polls";
    EXPECT_EQ(m->MemoryRead(regs + r.swStatus, 4), 1u);
    EXPECT_EQ(m->MemoryRead(regs + r.swData, 4) & 0xFFFFFF, 0x1130EFu) << "the W25X10's ID";

    EXPECT_EQ(m->MemoryRead(regs + 0x58A80, 4), 1u) << "SMU mailbox ready";
    m->MemoryWrite(regs + sim::kGfxOffIndexReg, 4, sim::kGfxOffState);
    EXPECT_EQ(m->MemoryRead(regs + sim::kGfxOffDataReg, 4), 1u) << "GFX off enabled";
    m->MemoryWrite(regs + 0x30800, 4, 0x40000100);
    EXPECT_EQ(m->MemoryRead(regs + 0x89C0, 4), 0x20000u) << "shader array 0/1, register B";
    EXPECT_EQ(m->MemoryRead(regs + 0x34C4, 4), 0x1C69A1u) << "strap";

    auto* pins = m->FunctionAs<sim::GpuBoard>({2, 0, 0});
    ASSERT_NE(pins, nullptr);
    ASSERT_NE(pins->SpiPins(), nullptr);
    EXPECT_EQ(pins->SpiChip()->Part().size, 0x10000u);
    EXPECT_EQ(pins->RegisterRead(0x179C), 0x80000u) << "chip select idles high";
  }
  EXPECT_EQ(std::filesystem::last_write_time(contents), written);
}

}  // namespace
