#include <gtest/gtest.h>

#include "sim/machine.h"
#include "support/driver_records.h"

namespace {

using sim::AccessKind;
using simtest::OpenMachine;
namespace rq = sim::request;

const char* kMachine = R"({
  "ports": {"0x3B4": "0x5A"},
  "devices": [{"kind": "endpoint", "bars": [{"index": 0, "size": "0x1000"}]}]
})";

TEST(Driver, MalformedRequestsFailWithoutTouchingAnything) {
  OpenMachine m(kMachine);
  auto& d = m.driver();
  using simtest::ConfigRecord;
  using simtest::MemoryRecord;
  auto reserved = [](std::vector<uint8_t> r, size_t at) {
    r[at] = 1;
    return r;
  };
  struct Case {
    const char* what;
    uint32_t code;
    std::vector<uint8_t> record;
  } cases[] = {
      {"unknown code", 0xFFF02818, simtest::PortRecord(0x3B4)},
      {"port record too long", rq::kPortRead, std::vector<uint8_t>(9, 0)},
      {"port width 3", rq::kPortRead, simtest::PortRecord(0x3B4, 3)},
      {"memory record short", rq::kMemoryRead, std::vector<uint8_t>(267, 0)},
      {"memory length 0", rq::kMemoryRead, MemoryRecord(0xE0000, 0)},
      {"memory length 257", rq::kMemoryRead, MemoryRecord(0xE0000, 257)},
      {"memory write length 0", rq::kMemoryWrite, MemoryRecord(0xE0000, 0)},
      {"memory reserved", rq::kMemoryWrite, reserved(MemoryRecord(0xE0000, 4), 10)},
      {"memory past 2^64", rq::kMemoryRead, MemoryRecord(0xFFFFFFFFFFFFFFF0ull, 32)},
      {"config device 32", rq::kConfigRead, ConfigRecord(0, 32, 0, 4, 0)},
      {"config function 8", rq::kConfigRead, ConfigRecord(0, 0, 8, 4, 0)},
      {"config width 3", rq::kConfigRead, ConfigRecord(0, 0, 0, 3, 0)},
      {"config past 0xFF", rq::kConfigRead, ConfigRecord(0, 0, 0, 2, 0xFF)},
      {"config reserved", rq::kConfigRead, reserved(ConfigRecord(0, 0, 0, 4, 0), 5)},
      {"config write width 4", rq::kConfigWrite, ConfigRecord(0, 1, 0, 4, 0x3C, 0x11)},
      {"config write width 1", rq::kConfigWrite, ConfigRecord(0, 1, 0, 1, 0x3C, 0x11)},
      {"config write high bytes", rq::kConfigWrite, ConfigRecord(0, 1, 0, 2, 0x3C, 0x10011)},
      {"config record short", rq::kConfigRead, std::vector<uint8_t>(9, 0)},
      {"map record 32", rq::kMap, std::vector<uint8_t>(32, 0)},
      {"map flag 2", rq::kMap, simtest::MapRecord(0xE0000, 16, 2)},
  };
  for (Case& c : cases) {
    m.machine->MemoryWrite(0xE0000, 4, 0);
    EXPECT_FALSE(simtest::Send(d, c.code, c.record)) << c.what;
    EXPECT_FALSE(m.machine->Log().Entries().back().ok) << c.what;
  }
  EXPECT_EQ(m.machine->MemoryRead(0xE0000, 4), 0u);
  EXPECT_EQ(m.machine->ConfigRead({0, 1, 0}, 0x3C, 1), 0u) << "no write got through";
  EXPECT_EQ(m.machine->PortReads(0x3B4), 0u);
  // Nothing works before Open or after Close.
  d.Close();
  EXPECT_FALSE(simtest::ConfigRead(d, 0, 0, 0, 0, 4));
}

TEST(Driver, RequestsMoveExactlyWhatTheirFieldsSay) {
  OpenMachine m(kMachine);
  auto& d = m.driver();
  m.machine->Log().Clear();
  // Port reads: configured value, all ones elsewhere, counted.
  auto port = simtest::PortRecord(0x3B4);
  ASSERT_TRUE(simtest::Send(d, rq::kPortRead, port));
  EXPECT_EQ(simtest::Le32(port, 4), 0x5Au);
  port = simtest::PortRecord(0xCFC);
  ASSERT_TRUE(simtest::Send(d, rq::kPortRead, port));
  EXPECT_EQ(simtest::Le32(port, 4), 0xFFFFFFFFu);
  EXPECT_EQ(m.machine->PortReads(0x3B4), 1u);
  EXPECT_EQ(m.machine->PortReads(0xCFC), 1u);
  // A memory read copies `length` bytes and leaves the rest of the data field alone.
  m.machine->MemoryWriteBlock(0xE0100, std::vector<uint8_t>{1, 2, 3, 4, 5, 6}.data(), 6);
  auto read = simtest::MemoryRecord(0xE0100, 5, std::vector<uint8_t>(256, 0xEE));
  ASSERT_TRUE(simtest::Send(d, rq::kMemoryRead, read));
  EXPECT_EQ(std::vector<uint8_t>(read.begin() + 12, read.begin() + 18),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 0xEE}));
  // A write of 4 bytes with zero low bytes writes all four.
  m.machine->MemoryWrite(0xE0200, 4, 0xFFFFFFFF);
  ASSERT_TRUE(simtest::MemoryWrite(d, 0xE0200, {0, 0, 0x34, 0x12}));
  EXPECT_EQ(m.machine->MemoryRead(0xE0200, 4), 0x12340000u);
  // Configuration: value field of a read is the value; the 16-bit write lands.
  ASSERT_TRUE(simtest::ConfigWrite16(d, 1, 0, 0, 0x3C, 0x010B));
  EXPECT_EQ(simtest::ConfigRead(d, 1, 0, 0, 0x3C, 1), 0x0Bu);
  // Map: status 0, a section id, distinct non-zero view addresses; length 0 is refused.
  auto a = simtest::Map(d, 0xE0010, 0x100), b = simtest::Map(d, 0xE0010, 0x100);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->status, 0u);
  EXPECT_NE(a->second, 0u);
  EXPECT_NE(a->view, 0u);
  EXPECT_NE(a->view, b->view);
  auto zero = simtest::Map(d, 0xE0000, 0);
  ASSERT_TRUE(zero);
  EXPECT_NE(zero->status, 0u);
  EXPECT_EQ(zero->view, 0u);
  EXPECT_EQ(m.services.apertures->View(0, 16), nullptr);
  EXPECT_EQ(m.services.apertures->View(a->view + 0x100, 16), nullptr) << "past the mapping";
  // A view into the middle of a mapping is clamped to the mapping's end.
  auto mid = m.services.apertures->View(a->view + 0xF0, 0x100);
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->Size(), 0x10u);

  using A = sim::Access;
  const std::vector<A> expected = {
      {AccessKind::kPortRead, 0x3B4, 4, 0x5A, true, {}},
      {AccessKind::kPortRead, 0xCFC, 4, 0xFFFFFFFF, true, {}},
      {AccessKind::kMemoryRead, 0xE0100, 5, 0x0504030201, true, {}},
      {AccessKind::kMemoryWrite, 0xE0200, 4, 0x12340000, true, {}},
      {AccessKind::kConfigWrite, sim::ConfigLocation(1, 0, 0, 0x3C), 2, 0x010B, true, {}},
      {AccessKind::kConfigRead, sim::ConfigLocation(1, 0, 0, 0x3C), 1, 0x0B, true, {}},
      {AccessKind::kMap, 0xE0010, 0x100, a->view, true, {}},
      {AccessKind::kMap, 0xE0010, 0x100, b->view, true, {}},
      {AccessKind::kMap, 0xE0000, 0, 0, true, {}},
  };
  const auto& log = m.machine->Log().Entries();
  EXPECT_EQ(std::vector<A>(log.begin(), log.end()), expected);
}

TEST(Driver, InjectedFaultsHitTheChosenRequests) {
  auto m = sim::Machine::FromJson(R"({
    "faults": [{"request": "open"}, {"request": "memory_read", "nth": 2},
               {"request": "config_write", "every": true}]
  })");
  auto& d = *m->Services().driver;
  EXPECT_FALSE(d.Open());
  m->ClearFaults();
  ASSERT_TRUE(d.Open());
  EXPECT_TRUE(simtest::MemoryRead(d, 0xE0000, 4));
  EXPECT_TRUE(simtest::ConfigWrite16(d, 0, 0, 0, 0x3C, 2)) << "cleared with the others";
  m->FailNth(rq::kMemoryRead, 2);
  m->FailEvery(rq::kConfigWrite);
  EXPECT_TRUE(simtest::MemoryRead(d, 0xE0000, 4));
  EXPECT_FALSE(simtest::MemoryRead(d, 0xE0000, 4));
  EXPECT_TRUE(simtest::MemoryRead(d, 0xE0000, 4));
  EXPECT_FALSE(simtest::ConfigWrite16(d, 0, 0, 0, 0x3C, 1));
  EXPECT_FALSE(simtest::ConfigWrite16(d, 0, 0, 0, 0x3C, 1));
  EXPECT_EQ(m->ConfigRead({0, 0, 0}, 0x3C, 1), 2u);
  m->FailEvery(rq::kConfigWrite, false);
  EXPECT_TRUE(simtest::ConfigWrite16(d, 0, 0, 0, 0x3C, 1));
  EXPECT_EQ(m->RequestCount(rq::kMemoryRead), 4u);
  EXPECT_EQ(m->RequestCount(rq::kOpen), 2u);
}

TEST(Driver, FaultsFromTheFileCountFromTheStart) {
  auto m = sim::Machine::FromJson(R"({"faults": [{"request": "0xFFF0282C", "nth": 1}]})");
  auto& d = *m->Services().driver;
  ASSERT_TRUE(d.Open());
  EXPECT_FALSE(simtest::ConfigRead(d, 0, 0, 0, 0, 4));
  EXPECT_TRUE(simtest::ConfigRead(d, 0, 0, 0, 0, 4));
  auto absent = sim::Machine::FromJson(R"({"driver": {"present": false}})");
  EXPECT_FALSE(absent->Services().driver->Open());
}

}  // namespace
