#pragma once
// SPI NOR flash described by a part row of the context. Every chip operation is one SPI
// transaction (command bytes out, data bytes out, bytes in); this class shifts transactions out
// by toggling four GPIO pins (SPI mode 0), and the ROM_SW engines (flash/backends/rom_sw.h) replace
// the transaction, the register set and the read (through the ROM aperture).
#include <array>
#include <cstdint>

#include "flash/backends/allowed_sku.h"
#include "flash/spi_part.h"
#include "flash/type_table.h"

namespace flash {

class CFlash;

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

class CGenSPI {
 public:
  explicit CGenSPI(CFlash* owner);
  virtual ~CGenSPI() = default;

  virtual void SetPin(int pin, bool level);
  virtual bool GetPin(int pin);
  // Bytes clocked (command, data out and data in); in compare mode the data-in bytes are
  // checked against `in` and the count stops at the first difference. 0 for a refused
  // transaction. Every transaction of the engine goes through here, so that the engine knows
  // what it last learnt of the chip (KnownIdle).
  uint32_t Transfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                    const uint8_t* out, uint32_t inLength, uint8_t* in, bool compare);
  // Opcode, address (most significant byte first) and zero dummy bytes into `buffer`
  // (kMaxSpiCommandBytes); 0 when the triple does not fit.
  static uint32_t BuildCommand(uint8_t* buffer, const SpiCommandDescriptor& command,
                               uint32_t address);
  // One of the part's four status protection pairs {mask, value}.
  bool CheckStatusBits(int pair);
  bool SetStatusBits(int pair);

  // Index of the matching row, or count; sets `row`.
  virtual size_t Detect(const SpiPartRow* rows, size_t count);
  // Bytes read (or, in compare mode, found equal to `buffer`); 0 while the chip stays busy. A
  // busy chip answers status reads only, so nothing it returns then is taken as data: unless
  // the chip is known to be idle, its status is read (until it is not busy) first.
  virtual uint64_t Read(uint64_t address, uint64_t length, uint8_t* buffer, bool compare);
  // The read itself, for a chip that is idle: SPI read commands here, the ROM aperture in the
  // ROM_SW engines.
  virtual uint64_t ReadArray(uint64_t address, uint64_t length, uint8_t* buffer, bool compare);
  virtual uint64_t Write(uint64_t address, uint64_t length, const uint8_t* data, bool verify);
  // Bytes found blank (the ROM size without verification), 0 on failure.
  virtual uint64_t Erase(bool verify);
  virtual uint64_t SectorErase(uint64_t sector, bool verify);
  virtual uint8_t ReadStatus();
  virtual void WriteStatus(uint8_t value);
  virtual uint8_t ReadQuadStatus();
  // Low byte: status register 1, high byte: status register 2.
  virtual void WriteQuadStatus(uint16_t value);
  // The SWSPI_REG, SWSPI_BIT and SWSPI_DELAY records that follow a SWSPI_TABLE header.
  virtual void LoadSoftwareSpi(const TableWord* records, const TableWord* end);
  // The open hook (run after the software-SPI sub-table is loaded) and the close hook; an
  // engine without one counts as success.
  virtual bool HasStatusHook() const { return false; }
  virtual bool StatusHook(CFlash&, const TableWord*) { return true; }
  virtual bool HasCloseHook() const { return false; }
  virtual bool CloseHook(CFlash&) { return true; }

  // True while the chip is known to be idle: a status read of this context's part found it
  // not busy, and nothing but reads (status, ID, array) was sent since. A read then needs no
  // status read of its own before it.
  bool KnownIdle() const { return idleSeen_ && idleCtx_ == ctx && idleRow_ == row && row; }
  // Drops that knowledge (the next read asks the chip again).
  void ForgetChipState() { idleSeen_ = false; }

  const std::array<SpiPinRecord, 4>& Pins() const { return pins; }
  const SpiRegisterArea& Registers() const { return regs; }

  CFlash* ctx;
  const SpiPartRow* row = nullptr;
  uint32_t retryLimit = 0, retryCount = 0;
  uint8_t softwareSpi = 0, noAperture = 0;
  uint32_t hookIndex = 0;

 protected:
  // The transaction itself, without the bookkeeping of Transfer: over the pins here, through the
  // controller in the ROM_SW engines.
  virtual uint32_t RunTransfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                               const uint8_t* out, uint32_t inLength, uint8_t* in, bool compare);
  // The transfer over the pins, which the ROM_SW engines fall back to with "-swspi".
  uint32_t BitBangTransfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                           const uint8_t* out, uint32_t inLength, uint8_t* in, bool compare);
  // The read through SPI read commands.
  uint64_t SpiReadArray(uint64_t address, uint64_t length, uint8_t* buffer, bool compare);
  bool Command(int which, uint32_t address = 0);
  bool Busy(uint8_t status) const;
  bool WriteEnabled(uint8_t status) const;
  // Status reads while busy for at most limitMs; the last status read.
  uint8_t PollWhileBusy(uint32_t limitMs, bool* timedOut = nullptr);
  void EnableStatusWrite();
  uint64_t BlankCheck(uint64_t address, uint64_t length);
  // Status reads until the chip is not busy, for at most the status-write limit; false when it
  // stayed busy. True without a part (nothing says what busy looks like), and at once while the
  // chip is known to be idle.
  bool WaitUntilReadable();
  // The ROM size the context works with (a caller may have cut it below the part's), else the
  // part's; the part row itself is the catalogue's and stays as it is.
  uint64_t WorkingSize() const;
  bool AutoAddressIncrement() const;

  SpiRegisterArea regs;
  uint32_t writeChunkLimit = 0, readChunkLimit = 0;
  std::array<SpiPinRecord, 4> pins{};

 private:
  // What a finished transaction tells of the chip: a status read shows whether it is busy; an
  // ID or array read changes nothing; any other command may have started an operation.
  void NoteTransfer(uint32_t commandLength, const uint8_t* command, uint32_t inLength,
                    const uint8_t* in, bool compare, uint32_t count);
  void SendByte(uint8_t value);
  uint64_t WriteAai(uint64_t address, uint64_t length, const uint8_t* data, bool verify);

  // The chip was last seen idle by this context, on this part (KnownIdle).
  bool idleSeen_ = false;
  const CFlash* idleCtx_ = nullptr;
  const SpiPartRow* idleRow_ = nullptr;
};

}  // namespace flash
