// The 24Cxx EEPROM model at byte level, with sequences no back-end sends: pages overrun and
// abandoned, reads across the end of the array, writes during the write cycle.
#include "sim/i2c/eeprom.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

struct Rig {
  explicit Rig(sim::I2cEepromConfig c = {}) : eeprom(c, [this] { return now; }) {}

  // START, then each byte; the acknowledges.
  std::vector<bool> Send(std::initializer_list<uint8_t> bytes) {
    eeprom.Start();
    std::vector<bool> acks;
    for (uint8_t b : bytes) acks.push_back(eeprom.Write(b));
    return acks;
  }
  // n bytes of a read transfer, the last one NACKed.
  std::vector<uint8_t> Receive(size_t n) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < n; ++i) {
      v.push_back(eeprom.Read());
      eeprom.ReadAcknowledged(i + 1 < n);
    }
    return v;
  }
  void WaitWriteCycle() { now += eeprom.Config().writeCycleNs; }

  uint64_t now = 0;
  sim::I2cEeprom eeprom;
};

using Acks = std::vector<bool>;

TEST(I2cEeprom, PageWriteWrapsInsideItsPageAndCommitsAtStop) {
  Rig r;  // 256 bytes, 8-byte pages
  // Ten bytes from offset 0x0E: the page is 0x08-0x0F, so bytes 3 to 10 land at 0x08-0x0F
  // and overwrite the first two.
  r.Send({0xA0, 0x0E, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(r.eeprom.Contents()[0x0E], 0xFF) << "nothing before STOP";
  r.eeprom.Stop();
  const std::vector<uint8_t> page(r.eeprom.Contents().begin() + 8,
                                  r.eeprom.Contents().begin() + 16);
  EXPECT_EQ(page, (std::vector<uint8_t>{3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(r.eeprom.Contents()[0x10], 0xFF);
  EXPECT_EQ(r.eeprom.WriteCycles(), 1u);

  // During the write cycle neither address form is acknowledged.
  EXPECT_EQ(r.Send({0xA0}), Acks{false});
  EXPECT_EQ(r.Send({0xA1}), Acks{false});
  r.eeprom.Stop();
  EXPECT_EQ(r.eeprom.BusyNacks(), 2u);
  r.WaitWriteCycle();
  EXPECT_EQ(r.Send({0xA0, 0x0E}), (Acks{true, true}));
  r.eeprom.Stop();  // a word address alone starts no write cycle
  EXPECT_FALSE(r.eeprom.Busy());

  // A repeated START abandons a page.
  r.Send({0xA0, 0x20, 0x55});
  r.Send({0xA1});
  EXPECT_EQ(r.Receive(1), std::vector<uint8_t>{0xFF});
  r.eeprom.Stop();
  EXPECT_EQ(r.eeprom.WriteCycles(), 1u);
}

TEST(I2cEeprom, SequentialReadsCrossPagesAndRollOver) {
  Rig r;
  for (size_t i = 0; i < 256; ++i) r.eeprom.Contents()[i] = uint8_t(i);
  EXPECT_EQ(r.Send({0xA0, 0xFD}), (Acks{true, true}));
  EXPECT_EQ(r.Send({0xA1}), Acks{true});
  EXPECT_EQ(r.Receive(5), (std::vector<uint8_t>{0xFD, 0xFE, 0xFF, 0x00, 0x01}));
  // After the NACK the device lets go of SDA until the next START.
  EXPECT_EQ(r.eeprom.Read(), 0xFF);
  r.eeprom.Stop();
  // A current-address read goes on from there.
  r.Send({0xA1});
  EXPECT_EQ(r.Receive(1), std::vector<uint8_t>{0x02});
  r.eeprom.Stop();
  // Another device address is not this device.
  EXPECT_EQ(r.Send({0xA2, 0x00}), (Acks{false, false}));
}

TEST(I2cEeprom, AddressSchemes) {
  {
    SCOPED_TRACE("2 KiB with one address byte: block bits in the device address");
    sim::I2cEepromConfig c;
    c.size = 2048;
    c.pageSize = 16;
    Rig r(c);
    EXPECT_EQ(r.Send({0xAA, 0x34, 0x77}), (Acks{true, true, true}));  // block 5
    r.eeprom.Stop();
    EXPECT_EQ(r.eeprom.Contents()[0x534], 0x77);
  }
  {
    SCOPED_TRACE("two address bytes, high byte first");
    sim::I2cEepromConfig c;
    c.size = 8192;
    c.pageSize = 32;
    c.addressBytes = 2;
    Rig r(c);
    r.Send({0xA0, 0x13, 0x45, 0x66});
    r.eeprom.Stop();
    EXPECT_EQ(r.eeprom.Contents()[0x1345], 0x66);
    EXPECT_EQ(r.Send({0xAA}), Acks{false}) << "chip-select bits are not block bits here";
  }
}

TEST(I2cEeprom, Knobs) {
  {
    SCOPED_TRACE("WP high: acknowledged, not written, no write cycle");
    sim::I2cEepromConfig c;
    c.writeProtect = true;
    Rig r(c);
    EXPECT_EQ(r.Send({0xA0, 0x00, 0x12}), (Acks{true, true, true}));
    r.eeprom.Stop();
    EXPECT_EQ(r.eeprom.Contents()[0], 0xFF);
    EXPECT_FALSE(r.eeprom.Busy());
  }
  {
    SCOPED_TRACE("never ready after the first page");
    sim::I2cEepromConfig c;
    c.neverReady = true;
    Rig r(c);
    r.Send({0xA0, 0x00, 0x12});
    r.eeprom.Stop();
    r.now += 1000000000;
    EXPECT_EQ(r.Send({0xA0}), Acks{false});
  }
}

}  // namespace
