#pragma once
// I2C master bit-banged on two GPU GPIO lines. The bytes sent before the data of a read or a
// write come from a header template; the EEPROM address is scattered into the template's bits
// by a bit map, so any addressing scheme (device-address block bits, one or two word-address
// bytes) is a matter of the type table's sequence records.
#include <array>
#include <cstdint>

#include "flash/backends/backends.h"

namespace flash {

struct I2cLine {
  uint32_t reg = 0;
  uint32_t bit = 0;  // 32 and above: the line is inverted, the bit is bit % 32
};

// A header template: bytes, the repeated-start and stop flags after each byte, and for each
// EEPROM address bit the header bit (byte * 8 + bit) that carries it, -1 for none.
struct I2cHeader {
  static constexpr int kBytes = 16, kAddressBits = 32;
  std::array<uint8_t, kBytes> bytes{};
  std::array<uint8_t, kBytes> startAfter{}, stopAfter{};
  std::array<int, kAddressBits> map{};
  int length = 0;
};

class GpioI2c : public CGpioI2C {
 public:
  explicit GpioI2c(CFlash* owner);

  void SetTimingDefaults(uint32_t halfClock, uint32_t align, uint32_t writePage,
                         uint32_t readPage) override;
  void SetLines(const uint64_t (&lines)[8]) override;
  void SetAddressBytes(const uint8_t* address, int count) override;
  bool ReadProbeByte(uint8_t* byte) override;
  void LoadSequences(const TableWord* first, const TableWord* end) override;
  uint64_t Read(uint8_t* buffer, uint64_t address, uint64_t length, bool compare) override;
  uint64_t Write(const uint8_t* data, uint64_t address, uint64_t length, bool verify) override;

  // The bus primitives.
  void SetScl(bool high);
  void SetSda(bool high);
  bool GetScl();
  bool GetSda();
  bool BusInit();
  bool Start();
  bool Stop();
  bool WriteBit(bool bit);
  bool ReadBit(bool* bit);
  // Header bytes (with their start/stop flags), out bytes, then in bytes stored or compared;
  // returns the bytes that went through.
  uint64_t Transaction(int headerLength, const uint8_t* header, const uint8_t* startFlags,
                       const uint8_t* stopFlags, uint64_t outLength, const uint8_t* out,
                       uint64_t inLength, uint8_t* in, bool compare);

  uint32_t half_clock = 5;
  uint64_t write_align = 1, write_page = 1, read_align = 1, read_page = 1;
  I2cHeader writeHeader, readHeader;
  // Clock out, data out, clock in, data in.
  std::array<I2cLine, 4> lines{};
  std::array<uint8_t, 3> probeAddress{};
  int probeAddressCount = 0;
  // Longest wait for the EEPROM to take its address again after a page write (its internal
  // write cycle), in milliseconds on the context's clock.
  static constexpr uint32_t kWriteCycleLimitMs = 50;

 private:
  void Pause();
  bool WaitClockHigh();
  bool ClockBit(bool sda, bool* sample);
  void Drive(const I2cLine& line, bool high);
  bool Sample(const I2cLine& line);
  bool SendByte(uint8_t byte);
  bool PollAcknowledge(const I2cHeader& header);
  uint64_t Transfer(const I2cHeader& h, uint64_t outLength, const uint8_t* out, uint64_t inLength,
                    uint8_t* in, bool compare);
  I2cHeader Fill(const I2cHeader& t, uint64_t address) const;
};

}  // namespace flash
