// The display-adapter search over simulated bus topologies, and capability lists.
#include <gtest/gtest.h>

#include "hwaccess/hwaccess.h"
#include "sim/machine.h"
#include "support/sim_session.h"

namespace {

using hwtest::SimSession;

// A VGA controller of the GPU maker with its register BAR (BAR 2, prefetchable so the BAR's
// low bits are not all zero) at 0xC0040000.
std::string Gpu(const char* where, const char* extra = "") {
  return std::string(R"({"kind": "endpoint", "vendor": "0x1002", "device_id": "0x6810",
      "class": "0x030000", "bars": [{"index": 2, "size": "0x40000", "prefetchable": true}],
      "bar_address": {"2": "0xC0040000"})") +
         where + extra + "}";
}

std::string Bridge(int device, int secondary, bool vga) {
  return R"({"kind": "bridge", "bus": 0, "device": )" + std::to_string(device) +
         R"(, "secondary": )" + std::to_string(secondary) + R"(, "vga": )" +
         (vga ? "true" : "false") + "}";
}

std::string Machine(bool newerSystem, const std::string& devices) {
  return std::string(R"({"system": {"windows_6_2_or_later": )") + (newerSystem ? "true" : "false") +
         R"(}, "devices": [)" + devices + "]}";
}

struct Search {
  int result;
  uint8_t bus, devfn;
  uint32_t mmioBase;
};

Search RunSearch(const std::string& machine) {
  SimSession s(machine);
  EXPECT_TRUE(s.opened());
  SetMmioBase(0x12340000);
  Search r{0, 0xAA, 0xBB, 0};
  r.result = FindDisplayAdapter(&r.bus, &r.devfn, 0);
  r.mmioBase = GetMmioBase();
  return r;
}

TEST(DisplayAdapter, Topologies) {
  const uint32_t kUntouched = 0x12340000;
  struct Case {
    const char* name;
    std::string machine;
    Search expected;
  } cases[] = {
      {"no bridge in front",
       Machine(false, Gpu(R"(, "bus": 0, "device": 3)")),
       {0, 0xAA, 0xBB, kUntouched}},
      {"bridge without VGA Enable",
       Machine(false, Gpu("", R"(, "vga_bridge": false)")),
       {0, 0xAA, 0xBB, kUntouched}},
      {"found before 6.2: base set", Machine(false, Gpu("")), {1, 1, 0x00, 0xC0040000}},
      {"found on 6.2: base left", Machine(true, Gpu("")), {1, 1, 0x00, kUntouched}},
      {"found at device 5",
       Machine(false, Bridge(1, 1, true) + "," + Gpu(R"(, "bus": 1, "device": 5)")),
       {1, 1, 0x28, 0xC0040000}},
      {"only the first VGA bridge is searched",
       Machine(false, Bridge(1, 1, true) + "," + Bridge(2, 2, true) + "," +
                          Gpu(R"(, "bus": 2, "device": 0)")),
       {0, 0xAA, 0xBB, kUntouched}},
      {"a bridge without VGA Enable is passed over",
       Machine(false, Bridge(1, 1, false) + "," + Bridge(2, 2, true) + "," +
                          Gpu(R"(, "bus": 2, "device": 0)")),
       {1, 2, 0x00, 0xC0040000}},
      {"decoding off: found, nothing written",
       Machine(false, Gpu("", R"(, "command": 2)")),
       {1, 0xAA, 0xBB, kUntouched}},
      {"another vendor",
       Machine(false, R"({"kind": "endpoint", "vendor": "0x10DE",
                                             "class": "0x030000"})"),
       {0, 0xAA, 0xBB, kUntouched}},
      {"not VGA-compatible",
       Machine(false, R"({"kind": "endpoint", "vendor": "0x1002",
                                                 "class": "0x030001"})"),
       {0, 0xAA, 0xBB, kUntouched}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Search r = RunSearch(c.machine);
    EXPECT_EQ(r.result, c.expected.result);
    EXPECT_EQ(r.bus, c.expected.bus);
    EXPECT_EQ(r.devfn, c.expected.devfn);
    EXPECT_EQ(r.mmioBase, c.expected.mmioBase);
  }
}

TEST(DisplayAdapter, OutputsMayBeAbsent) {
  SimSession s(Machine(false, Gpu("")));
  EXPECT_EQ(FindDisplayAdapter(nullptr, nullptr, 0), 1);
  EXPECT_EQ(GetMmioBase(), 0xC0040000u);
}

// Capability lists are written straight into the function's configuration space so that they
// can take shapes firmware would not build.
class Capabilities : public ::testing::Test {
 protected:
  void Link(uint8_t at, uint8_t id, uint8_t next) {
    fn->SetRaw(at, 1, id);
    fn->SetRaw(at + 1, 1, next);
  }

  SimSession s{Machine(false, Gpu(""))};
  sim::PciFunction* fn = s.machine().Function({1, 0, 0});
};

TEST_F(Capabilities, WalkFollowsTheList) {
  fn->SetRaw(0x34, 1, 0x50);
  Link(0x50, 0x01, 0x60);
  Link(0x60, 0x10, 0x00);
  uint8_t at = 0;
  EXPECT_EQ(HasPciExpressCap(1, 0, &at), 1);
  EXPECT_EQ(at, 0x60);
  EXPECT_EQ(FindPciCapability(1, 0, 0x50, 0x01, nullptr), 1);
  EXPECT_EQ(FindPciCapability(1, 0, 0x50, 0x05, &at), 0);
  EXPECT_EQ(FindPciCapability(1, 0, 0x00, 0x10, &at), 0);
}

TEST_F(Capabilities, WalkEnds) {
  struct Case {
    const char* name;
    uint8_t pointer;
    uint8_t nextOf60;
  } cases[] = {
      {"loop back to the start", 0x50, 0x50},
      {"loop onto itself", 0x60, 0x60},
      {"pointer into the header", 0x50, 0x20},
      {"list starts in the header", 0x20, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fn->SetRaw(0x34, 1, c.pointer);
    Link(0x20, 0x10, 0x00);  // a PCI Express id where no capability may sit
    Link(0x50, 0x01, 0x60);
    Link(0x60, 0x05, c.nextOf60);
    s.ClearLog();
    uint8_t at = 0x77;
    EXPECT_EQ(HasPciExpressCap(1, 0, &at), 0);
    EXPECT_EQ(at, 0x77);
    EXPECT_LE(s.BusRequests().size(), 1u + 2 * 48);
  }
}

}  // namespace
