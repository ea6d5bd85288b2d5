// The GPU's I2C engine alone, with register sequences no back-end writes: transfers it must
// refuse, a GO while busy, the outcome before and after the bus time.
#include "sim/i2c/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/i2c_recorder.h"

namespace {

using sim::I2cEngine;

constexpr uint32_t kCtl = 0x3E0, kCount = 0x3E4, kData = 0x3E8;
constexpr uint32_t kPrescaler = 0x30000000;  // 48 x 50 ns a clock

struct Rig {
  Rig() : engine(I2cEngine::kDefaultBase, dev, [this] { return now; }) {
    dev.next = 0x10;  // reads count up from here
    dev.step = 1;
  }
  void Go(uint32_t bits, uint32_t count, std::initializer_list<uint8_t> fifo = {}) {
    engine.Write32(kCount, kPrescaler | count);
    for (uint8_t b : fifo) engine.Write32(kData, b);
    engine.Write32(kCtl, bits | I2cEngine::kGo);
  }
  uint32_t Status() { return engine.Read32(kCtl) & 7; }
  void Settle() { now += 1000000; }

  uint64_t now = 0;
  simtest::I2cRecorder dev;
  I2cEngine engine;
};

TEST(I2cEngine, RefusesWhatItCannotDo) {
  struct Case {
    const char* name;
    uint32_t bits, count;
    std::vector<uint8_t> fifo;
  };
  const Case cases[] = {
      {"no START and no bus held", 0, 2, {1, 2}},
      {"an address phase without START", 0, 0x101, {0xA0, 0}},
      {"more data bytes than the FIFO holds", I2cEngine::kStart, 17, {}},
      {"fewer bytes queued than counted", I2cEngine::kStart | I2cEngine::kStop, 0x103, {0xA0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.engine.Write32(kCount, kPrescaler | c.count);
    for (uint8_t b : c.fifo) r.engine.Write32(kData, b);
    r.engine.Write32(kCtl, c.bits | I2cEngine::kGo);
    r.Settle();
    EXPECT_EQ(r.Status() & I2cEngine::kError, I2cEngine::kError);
    EXPECT_EQ(r.Status() & I2cEngine::kDone, I2cEngine::kDone);
  }
  Rig r;
  for (int i = 0; i < 17; ++i) r.engine.Write32(kData, uint8_t(i));
  EXPECT_EQ(r.Status(), I2cEngine::kError) << "FIFO overrun";
  r.engine.Write32(kCtl, I2cEngine::kError);
  EXPECT_EQ(r.Status(), 0u) << "write 1 to clear";
}

TEST(I2cEngine, OutcomeShowsAfterTheBusTime) {
  Rig r;
  r.Go(I2cEngine::kStart | I2cEngine::kStop, 0x102, {0xA0, 0x01, 0x02});
  EXPECT_EQ(r.engine.Read32(kCtl) & (I2cEngine::kGo | 7), I2cEngine::kGo);
  // GO again while busy starts nothing.
  r.engine.Write32(kCtl, r.engine.Read32(kCtl) | I2cEngine::kGo);
  r.now += 3 * 9 * 48 * 50 + 2 * 48 * 50;
  EXPECT_EQ(r.Status(), I2cEngine::kDone);
  EXPECT_EQ(r.engine.Transfers().size(), 1u);
  EXPECT_EQ(r.dev.events, (std::vector<std::string>{"S", "W160", "W1", "W2", "P"}));
}

// A NACK in the middle of a write ends it with a STOP; a receive without STOP acknowledges
// every byte and keeps the bus (a reset leaves it held), so the next transfer needs no START;
// with STOP the last byte is NACKed.
TEST(I2cEngine, NackStopAndHeldBus) {
  Rig r;
  r.dev.nackOn = 0x02;
  r.Go(I2cEngine::kStart | I2cEngine::kStop, 0x103, {0xA0, 0x01, 0x02, 0x03});
  r.Settle();
  EXPECT_EQ(r.Status(), I2cEngine::kNack | I2cEngine::kDone);
  EXPECT_EQ(r.dev.events, (std::vector<std::string>{"S", "W160", "W1", "W2", "P"}));

  r.engine.Write32(kCtl, I2cEngine::kReset);
  r.dev.events.clear();
  r.Go(I2cEngine::kStart | I2cEngine::kReceive, 0x102, {0xA1});
  r.Settle();
  r.engine.Write32(kCtl, I2cEngine::kReset);
  r.Go(I2cEngine::kReceive | I2cEngine::kStop, 2);
  r.Settle();
  EXPECT_EQ(r.Status(), I2cEngine::kDone);
  EXPECT_EQ(r.dev.events, (std::vector<std::string>{"S", "W161", "A", "A", "A", "N", "P"}));
  EXPECT_EQ(r.engine.Read32(kData), 0x12u) << "the reset emptied the first two";
  EXPECT_EQ(r.engine.Read32(kData), 0x13u);
  EXPECT_EQ(r.engine.Read32(kData), 0xFFu);
}

}  // namespace
