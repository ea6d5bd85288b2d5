// The open-drain line pair decoded as the devices see it, driven bit by bit through its
// registers with sequences no back-end sends: a STOP in the middle of a byte, a device left
// driving a read bit, a held clock.
#include "sim/i2c/gpio_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/i2c/eeprom.h"
#include "support/i2c_recorder.h"

namespace {

constexpr uint32_t kOut = 0x100, kIn = 0x104;

struct Rig {
  explicit Rig(bool invert = false, uint64_t stretchNs = 0) {
    sim::I2cGpioConfig c;
    c.clockOut = {kOut, 0, invert};
    c.dataOut = {kOut, 1, invert};
    c.clockIn = {kIn, 0, invert};
    c.dataIn = {kIn, 1, invert};
    c.registers[kOut] = invert ? 0 : 3;
    c.stretchNs = stretchNs;
    lines = std::make_unique<sim::I2cGpioLines>(c, bus, [this] { return now; });
    bus.Attach(&dev);
    inverted = invert;
  }
  // Line levels as the software wants them (true = released).
  void Set(bool scl, bool sda) {
    uint32_t v = (scl ? 1 : 0) | (sda ? 2 : 0);
    lines->Write32(kOut, inverted ? (~v & 3) : v);
    ++now;
  }
  bool ReadSda() {
    bool bit = (lines->Read32(kIn) >> 1) & 1;
    return bit != inverted;
  }
  bool ReadScl() {
    bool bit = lines->Read32(kIn) & 1;
    return bit != inverted;
  }
  void Start() {
    Set(true, true);
    Set(true, false);
    Set(false, false);
  }
  void Stop() {
    Set(false, false);
    Set(true, false);
    Set(true, true);
  }
  // Eight bits out, then the device's acknowledge (true = ACK).
  bool Byte(uint8_t b, int bits = 8) {
    for (int i = 7; i >= 8 - bits; --i) {
      bool bit = (b >> i) & 1;
      Set(false, bit);
      Set(true, bit);
      Set(false, bit);
    }
    if (bits < 8) return false;
    Set(false, true);
    Set(true, true);
    bool ack = !ReadSda();
    Set(false, true);
    return ack;
  }

  uint64_t now = 0;
  bool inverted = false;
  sim::I2cBus bus;
  simtest::I2cRecorder dev;
  std::unique_ptr<sim::I2cGpioLines> lines;
};

TEST(I2cGpioLines, DecodesConditionsBytesAndAcknowledges) {
  for (bool invert : {false, true}) {
    SCOPED_TRACE(invert ? "inverted pins" : "plain pins");
    Rig r(invert);
    r.Start();
    EXPECT_TRUE(r.Byte(0xA0));
    r.dev.ack = false;
    EXPECT_FALSE(r.Byte(0x3C));
    // A STOP after three bits of a byte: the byte is lost, the STOP is seen.
    r.Byte(0xFF, 3);
    r.Stop();
    EXPECT_EQ(r.dev.events, (std::vector<std::string>{"S", "W160", "W60", "P"}));
    EXPECT_TRUE(r.ReadScl());
    EXPECT_TRUE(r.ReadSda());
  }
}

// A read left after four bits: the device keeps driving its bit, so SDA stays low and no STOP
// can be made until the clock is pulsed past the byte's end.
TEST(I2cGpioLines, DeviceDrivesReadBitsUntilClockedOut) {
  Rig r;
  r.dev.next = 0x0F;  // four 0 bits, then four 1 bits
  r.Start();
  ASSERT_TRUE(r.Byte(0xA1));
  std::vector<bool> bits;
  for (int i = 0; i < 3; ++i) {
    r.Set(true, true);
    bits.push_back(r.ReadSda());
    r.Set(false, true);
  }
  EXPECT_EQ(bits, (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(r.ReadSda()) << "the fourth bit is 0 and driven";
  r.Set(true, true);
  r.Set(true, true);
  EXPECT_EQ(r.dev.events.back(), "W161") << "no STOP while the device holds SDA";
  // Clock the rest out; the master's NACK (SDA released in the ninth clock) ends the read.
  for (int i = 0; i < 6; ++i) {
    r.Set(false, true);
    r.Set(true, true);
  }
  r.Set(false, true);
  EXPECT_EQ(r.dev.events.back(), "N");
  r.Stop();
  EXPECT_EQ(r.dev.events.back(), "P");
}

TEST(I2cGpioLines, ClockStretching) {
  {
    SCOPED_TRACE("the stretch knob on the virtual clock");
    Rig r(false, 50);
    r.Set(false, true);
    r.Set(true, true);
    EXPECT_FALSE(r.ReadScl());
    r.now += 50;
    EXPECT_TRUE(r.ReadScl());
  }
  {
    SCOPED_TRACE("a device that holds SCL: no bit is taken while it is low");
    Rig r;
    r.Start();
    r.dev.holdClock = true;
    r.Set(false, true);
    r.Set(true, true);
    EXPECT_FALSE(r.ReadScl());
    EXPECT_EQ(r.lines->RisingEdges(), 0u);
    r.dev.holdClock = false;
    EXPECT_TRUE(r.ReadScl());
    EXPECT_EQ(r.lines->RisingEdges(), 1u);
  }
}

// The EEPROM on the lines: a random read done with a repeated START.
TEST(I2cGpioLines, EepromRandomRead) {
  Rig r;
  sim::I2cEeprom eeprom({}, [&r] { return r.now; });
  eeprom.Contents()[0x42] = 0x99;
  r.bus.Attach(&eeprom);
  r.dev.ack = false;
  r.dev.next = 0xFF;
  r.Start();
  ASSERT_TRUE(r.Byte(0xA0));
  ASSERT_TRUE(r.Byte(0x42));
  r.Set(false, true);
  r.Set(true, true);
  r.Set(true, false);  // repeated START
  r.Set(false, false);
  ASSERT_TRUE(r.Byte(0xA1));
  uint8_t v = 0;
  for (int i = 0; i < 8; ++i) {
    r.Set(true, true);
    v = uint8_t(v << 1 | (r.ReadSda() ? 1 : 0));
    r.Set(false, true);
  }
  EXPECT_EQ(v, 0x99);
}

}  // namespace
