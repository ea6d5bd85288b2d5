#include "sim/machine.h"

#include <gtest/gtest.h>

#include "sim/json_util.h"
#include "support/driver_records.h"

namespace {

using sim::PciLocation;
using simtest::OpenMachine;

// A VGA endpoint standing in for a board: 64-bit BAR 0, 32-bit register BAR 2, 128 KiB ROM.
const char* kBoard = R"({
  "devices": [{
    "kind": "endpoint", "vendor": "0x1002", "device_id": "0x6810", "class": "0x030000",
    "bars": [{"index": 0, "size": "0x10000000", "64bit": true, "prefetchable": true},
             {"index": 2, "size": "0x80000"}],
    "rom": {"size": "0x20000"}
  }]
})";

TEST(Machine, MinimalBoardSitsBehindAVgaRootPort) {
  OpenMachine m(kBoard);
  auto& d = m.driver();
  EXPECT_EQ(simtest::ConfigRead(d, 0, 0, 0, 0x0A, 2), 0x0600u) << "host bridge";
  EXPECT_EQ(simtest::ConfigRead(d, 0, 1, 0, 0x0A, 2), 0x0604u) << "root port";
  EXPECT_EQ(simtest::ConfigRead(d, 0, 1, 0, 0x18, 4), 0x00010100u) << "secondary = subordinate = 1";
  EXPECT_EQ(*simtest::ConfigRead(d, 0, 1, 0, 0x3C, 4) >> 16 & 8, 8u) << "VGA Enable";
  EXPECT_EQ(simtest::ConfigRead(d, 1, 0, 0, 0x00, 4), 0x68101002u);
  EXPECT_EQ(simtest::ConfigRead(d, 1, 0, 0, 0x04, 2), 0x0007u) << "firmware enabled decoding";
  EXPECT_EQ(simtest::ConfigRead(d, 1, 1, 0, 0x00, 4), 0xFFFFFFFFu) << "absent function";
  EXPECT_EQ(simtest::ConfigRead(d, 7, 0, 0, 0x00, 2), 0xFFFFu);
  // Assigned from the MMIO range in BAR order, each size-aligned; ROM left unassigned.
  EXPECT_EQ(simtest::ConfigRead(d, 1, 0, 0, 0x10, 4), 0xC000000Cu);
  EXPECT_EQ(simtest::ConfigRead(d, 1, 0, 0, 0x18, 4), 0xD0000000u);
  EXPECT_EQ(simtest::ConfigRead(d, 1, 0, 0, 0x30, 4), 0u);
}

TEST(Machine, MovedBarLeavesTheOldViewReadingOnes) {
  OpenMachine m(kBoard);
  auto& d = m.driver();
  auto map = simtest::Map(d, 0xD0000000, 0x80000);
  ASSERT_TRUE(map);
  auto view = m.services.apertures->View(map->view, 0x80000);
  ASSERT_TRUE(view);
  view->Write32(0x100, 0x12345678);
  EXPECT_EQ(view->Read32(0x100), 0x12345678u);
  // Move BAR 2 through the driver's 16-bit configuration writes.
  ASSERT_TRUE(simtest::ConfigWrite16(d, 1, 0, 0, 0x1A, 0xD800));
  EXPECT_EQ(view->Read32(0x100), 0xFFFFFFFFu) << "nothing decodes the old address";
  auto moved = m.services.apertures->View(simtest::Map(d, 0xD8000000, 0x1000)->view, 0x1000);
  EXPECT_EQ(moved->Read32(0x100), 0x12345678u);
  // Memory space off: the new view reads ones too.
  ASSERT_TRUE(simtest::ConfigWrite16(d, 1, 0, 0, 0x04, 0x0000));
  EXPECT_EQ(moved->Read32(0x100), 0xFFFFFFFFu);
  EXPECT_EQ(view->Read32(0x80000), 0xFFFFFFFFu) << "outside the view";
}

TEST(Machine, AViewKeptPastItsMachineReadsOnes) {
  std::shared_ptr<platform::MemoryView> view;
  {
    OpenMachine m(kBoard);
    view = m.services.apertures->View(simtest::Map(m.driver(), 0xE0000, 0x100)->view, 0x100);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Read32(0), 0u);
  }
  EXPECT_EQ(view->Read32(0), 0xFFFFFFFFu);
  view->Write32(0, 1);
  uint8_t b[4] = {};
  view->ReadBlock(0, b, 4);
  EXPECT_EQ(b[0], 0xFF);
  view->WriteBlock(0, b, 4);
}

TEST(Machine, EcamWritesLandInConfigurationSpace) {
  OpenMachine m(kBoard);
  auto& d = m.driver();
  const uint64_t fn = m.machine->EcamBase() + (1 << 20);  // bus 1, device 0, function 0
  // ROM BAR: place it with a dword write, then enable decoding with a byte write.
  ASSERT_TRUE(simtest::MemoryWrite(d, fn + 0x30, {0x00, 0x00, 0x08, 0xD0}));
  EXPECT_EQ(simtest::ConfigRead(d, 1, 0, 0, 0x30, 4), 0xD0080000u);
  auto map = simtest::Map(d, 0xD0080000, 0x20000);
  auto rom = m.services.apertures->View(map->view, 0x20000);
  EXPECT_EQ(rom->Read8(0), 0xFF) << "decoding still off";
  m.machine->MemoryWrite(0xD0080000, 1, 0);  // no effect on a ROM
  ASSERT_TRUE(simtest::MemoryWrite(d, fn + 0x30, {0x01}));
  EXPECT_EQ(simtest::ConfigRead(d, 1, 0, 0, 0x30, 4), 0xD0080001u);
  // Word write into the upper half, as the ROM base move does.
  ASSERT_TRUE(simtest::MemoryWrite(d, fn + 0x32, {0x0A, 0xD0}));
  EXPECT_EQ(simtest::ConfigRead(d, 1, 0, 0, 0x30, 4), 0xD00A0001u);
  // ECAM reads see the same space, absent functions read ones.
  EXPECT_EQ(m.machine->MemoryRead(fn + 0x00, 4), 0x68101002u);
  EXPECT_EQ(m.machine->MemoryRead(fn + (1 << 15), 4), 0xFFFFFFFFu);
  // Extended space is reachable only through ECAM; the read request stops at 0xFF.
  EXPECT_FALSE(simtest::ConfigRead(d, 1, 0, 0, 0xFE, 4));
}

TEST(Machine, BadDescriptionsAreRefusedWithTheirReason) {
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {"[1]", "expected an object"},
      {"{\"devices\": [{\"kind\": \"toaster\"}]}", "unknown kind"},
      {"{\"devices\": [{\"kind\": \"endpoint\", \"bus\": 0}]}", "two functions"},
      {"{\"devices\": [{\"kind\": \"endpoint\", \"bus\": 1, \"device\": 32}]}", "bad location"},
      {"{\"devices\": [{\"kind\": \"endpoint\", \"bars\": [{\"size\": 100}]}]}", "power of two"},
      {"{\"ecam\": {\"base\": \"0xE0001000\"}}", "aligned"},
      {"{\"acpi\": {\"rsdp_revision\": 1}}", "0 or 2"},
      {"{\"clock\": {\"access_ns\": \"fast\"}}", "access_ns"},
      {"{\"faults\": [{\"request\": \"reboot\"}]}", "faults.request"},
      {R"({"faults": [5]})", "faults"},
      // A misspelt key is refused, not ignored.
      {R"({"device": []})", "machine.device"},
      {R"({"acpi": {"mcfg_lenght": 44}})", "acpi.mcfg_lenght"},
      {R"({"faults": [{"request": "map", "count": 2}]})", "faults.count"},
      {R"({"devices": [{"kind": "endpoint", "vendor_id": "0x1002"}]})", "endpoint.vendor_id"},
      {R"({"devices": [{"kind": "bridge", "secondary_bus": 2}]})", "bridge.secondary_bus"},
      {R"({"devices": [{"kind": "endpoint", "bars": [{"size": 4096, "64_bit": true}]}]})",
       "bars.64_bit"},
      // A counter that costs nothing to read would never end a busy-wait.
      {R"({"clock": {"counter_read_ns": 0}})", "counter_read_ns"},
      {R"({"acpi": {"rsdp_address": "0xFFFFFFFFFFFFFFF0"}})", "rsdp_address"},
      {R"({"acpi": {"other_tables": "FACP"}})", "other_tables"},
      // An RSDT cannot name tables above 4 GiB.
      {R"({"acpi": {"tables_address": "0x100000000"}})", "tables_address"},
      {R"({"acpi": {"registry_root": "XSDT"}})", "registry_root"},
      {R"({"memory": [{"base": "0x100000000", "size": 4096, "fill": 256}]})", "fill"},
      {R"({"memory": [7]})", "memory"},
      {R"({"ports": {"0x80": "0x100000000"}})", "ports.0x80"},
      {R"({"registry": ["HKLM"]})", "registry"},
      {R"({"devices": [{"kind": "endpoint", "function": 8}]})", "function"},
      {R"({"devices": [{"kind": "endpoint", "command": "0x10000"}]})", "command"},
      {R"({"devices": [{"kind": "endpoint", "bar_address": "0xD0000000"}]})", "bar_address"},
      {R"({"devices": [{"kind": "endpoint", "bars": [{"index": 6, "size": 4096}]}]})", "index"},
      {R"({"devices": [{"kind": "endpoint", "bars": [{"size": "0x100000000"}]}]})", "2 GiB"},
      {R"({"devices": [{"kind": "endpoint", "bars": [{"index": 0, "size": 4096, "64bit": true},
                                                     {"index": 1, "size": 4096}]}]})",
       "64-bit BAR"},
      {R"({"devices": [{"kind": "endpoint", "rom": {"size": "0x2000000"}}]})", "size"},
      {R"({"devices": [{"kind": "endpoint", "capabilities": [{"id": 1, "size": 0}]}]})",
       "capabilities.size"},
      {R"({"devices": [{"kind": "endpoint", "capabilities": [{"id": 1, "body": [256]}]}]})",
       "capabilities.body"},
      {R"({"devices": [{"kind": "endpoint", "capabilities": [{"id": 1, "size": 200}]}]})", "size"},
      {R"({"devices": [{"kind": "endpoint", "capabilities": {"id": 1}}]})", "capabilities"},
  };
  for (const Case& c : cases) {
    try {
      sim::Machine::FromJson(c.json);
      ADD_FAILURE() << c.json << " was accepted";
    } catch (const sim::MachineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(Machine, ExplicitLocationsAddressesAndMultiFunction) {
  auto m = sim::Machine::FromJson(R"({
    "host_bridge": false,
    "devices": [
      {"kind": "bridge", "bus": 0, "device": 3, "secondary": 2, "subordinate": 4},
      {"kind": "endpoint", "bus": 2, "device": 5, "bars": [{"index": 1, "size": 4096}],
       "bar_address": {"1": "0xA0001000"}, "command": 2},
      {"kind": "endpoint", "bus": 2, "device": 5, "function": 1},
      {"kind": "endpoint"}
    ]})");
  EXPECT_EQ(m->Function({0, 0, 0}), nullptr);
  EXPECT_EQ(m->ConfigRead({2, 5, 0}, 0x14, 4), 0xA0001000u);
  EXPECT_EQ(m->ConfigRead({2, 5, 0}, 0x0E, 1), 0x80u) << "multi-function";
  EXPECT_EQ(m->ConfigRead({2, 5, 0}, 0x04, 2), 2u);
  // The automatic root port takes the next free device and the bus after the highest used.
  EXPECT_EQ(m->ConfigRead({0, 1, 0}, 0x19, 1), 5u);
  EXPECT_NE(m->Function({5, 0, 0}), nullptr);
}

}  // namespace

namespace {

TEST(Machine, RegistryWritesLandAndAreJournalled) {
  auto m = sim::Machine::FromJson(R"({})");
  platform::Registry& reg = *m->Services().registry;
  using platform::RegistryRoot;
  const char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
  // A value of a key that does not exist yet is refused, as the system does.
  EXPECT_FALSE(reg.SetValue(RegistryRoot::LocalMachine, kRun, "romforgeWin",
                            platform::RegistryStringValue("C:\\x\\romforgeWin.exe")));
  EXPECT_TRUE(reg.CreateKey(RegistryRoot::LocalMachine, kRun));
  EXPECT_TRUE(reg.SetValue(RegistryRoot::LocalMachine, kRun, "romforgeWin",
                           platform::RegistryStringValue("C:\\x\\romforgeWin.exe")));
  auto value =
      reg.QueryValue(RegistryRoot::LocalMachine,
                     "software\\microsoft\\windows\\currentversion\\run", "ROMFORGEWIN", 256);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(platform::RegistryString(*value), "C:\\x\\romforgeWin.exe");
  EXPECT_TRUE(reg.DeleteValue(RegistryRoot::LocalMachine, kRun, "romforgeWin"));
  EXPECT_FALSE(reg.DeleteValue(RegistryRoot::LocalMachine, kRun, "romforgeWin"));
  EXPECT_EQ(
      m->RegistryWrites(),
      (std::vector<std::string>{
          "create hklm\\software\\microsoft\\windows\\currentversion\\run",
          "set hklm\\software\\microsoft\\windows\\currentversion\\run \"romforgeWin\" type 1 "
          "\"C:\\x\\romforgeWin.exe\"",
          "delete hklm\\software\\microsoft\\windows\\currentversion\\run \"romforgeWin\""}));
}

// Files a machine names are read no further than they can be used: an endless device as the
// description, a board's ROM file or an endpoint's ROM file is refused, not read without end.
TEST(Machine, EndlessFilesAreRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "no endless device file";
#else
  EXPECT_THROW(sim::Machine::FromFile("/dev/zero"), sim::MachineError);
  for (const char* json :
       {R"({"devices": [{"kind": "gpu", "rom": {"file": "/dev/zero"}}]})",
        R"({"devices": [{"kind": "endpoint", "rom": {"file": "/dev/zero"}}]})",
        R"({"devices": [{"kind": "gpu", "spi": {"engine": "base",
                          "chip": {"part": "W25X10", "contents": "/dev/zero"}}}]})"}) {
    EXPECT_THROW(sim::Machine::FromJson(json), sim::MachineError) << json;
  }
  // The legacy video BIOS area shows the first 128 KiB of whatever it names.
  EXPECT_NO_THROW(sim::Machine::FromJson(R"({"legacy_video_bios": "/dev/zero"})"));
#endif
}

}  // namespace
