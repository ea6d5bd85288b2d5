#pragma once
// SPI NOR flash described by a part row of the context. Every chip operation is one SPI
// transaction (command bytes out, data bytes out, bytes in); this class shifts transactions out
// by toggling four GPIO pins (SPI mode 0), and the ROM_SW engines (flash/rom_sw.h) replace only
// the transaction and the register set.
#include <array>
#include <cstdint>

#include "flash/allowed_sku.h"
#include "flash/backends.h"
#include "flash/spi_part.h"

namespace flash {

struct SpiPinRecord {
  uint32_t reg = 0;    // register byte offset
  uint32_t bit = 0;    // bit number
  uint8_t invert = 0;  // 1: the line level is the inverse of the register bit
};

enum SpiPinId { kPinChipSelect = 0, kPinClock, kPinDataOut, kPinDataIn };

// Register numbers of the ROM_SW engines; zero in the bit-banged engine.
struct SpiRegisterArea {
  uint32_t padMask = 0, padEn = 0, padA = 0, padY = 0;
  uint32_t romCtl = 0, romCtl2 = 0;
  uint32_t swCntl = 0, swStatus = 0, swCommand = 0;
  std::array<uint32_t, 256> swData{};
  CuRegisters cu;
};

// A transaction carries at most this many command bytes (opcode, address, dummy bytes).
constexpr uint32_t kMaxSpiCommandBytes = 4;

class GenSpiEngine : public CGenSPI {
 public:
  explicit GenSpiEngine(CFlash* owner);

  virtual void SetPin(int pin, bool level);
  virtual bool GetPin(int pin);
  // Bytes clocked (command, data out and data in); in compare mode the data-in bytes are
  // checked against `in` and the count stops at the first difference. 0 for a refused
  // transaction.
  virtual uint32_t Transfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                            const uint8_t* out, uint32_t inLength, uint8_t* in, bool compare);
  // Opcode, address (most significant byte first) and zero dummy bytes into `buffer`
  // (kMaxSpiCommandBytes); 0 when the triple does not fit.
  static uint32_t BuildCommand(uint8_t* buffer, const SpiCommandDescriptor& command,
                               uint32_t address);
  // One of the part's four status protection pairs {mask, value}.
  bool CheckStatusBits(int pair);
  bool SetStatusBits(int pair);

  size_t Detect(const SpiPartRow* rows, size_t count) override;
  uint64_t Read(uint64_t address, uint64_t length, uint8_t* buffer, bool compare) override;
  uint64_t Write(uint64_t address, uint64_t length, const uint8_t* data, bool verify) override;
  uint64_t Erase(bool verify) override;
  uint64_t SectorErase(uint64_t sector, bool verify);
  uint8_t ReadStatus() override;
  void WriteStatus(uint8_t value) override;
  uint8_t ReadQuadStatus() override;
  void WriteQuadStatus(uint16_t value) override;
  void LoadSoftwareSpi(const TableWord* records, const TableWord* end) override;

  const std::array<SpiPinRecord, 4>& Pins() const { return pins; }
  const SpiRegisterArea& Registers() const { return regs; }

 protected:
  // The transfer over the pins, which the ROM_SW engines fall back to with "-swspi".
  uint32_t BitBangTransfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                           const uint8_t* out, uint32_t inLength, uint8_t* in, bool compare);
  // The read through SPI read commands.
  uint64_t SpiRead(uint64_t address, uint64_t length, uint8_t* buffer, bool compare);
  bool Command(int which, uint32_t address = 0);
  bool Busy(uint8_t status) const;
  bool WriteEnabled(uint8_t status) const;
  // Status reads while busy for at most limitMs; the last status read.
  uint8_t PollWhileBusy(uint32_t limitMs, bool* timedOut = nullptr);
  void EnableStatusWrite();
  uint64_t BlankCheck(uint64_t address, uint64_t length);
  bool AutoAddressIncrement() const;

  SpiRegisterArea regs;
  uint32_t extraWord0 = 0, extraWord1 = 0;  // set by some engines
  uint32_t writeChunkLimit = 0, readChunkLimit = 0;
  std::array<SpiPinRecord, 4> pins{};

 private:
  void SendByte(uint8_t value);
  uint64_t WriteAai(uint64_t address, uint64_t length, const uint8_t* data);
};

}  // namespace flash
