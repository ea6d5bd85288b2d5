#pragma once
// Serial EEPROMs on the chip's serial-ROM controller. A command is set up in the two control
// registers and started by touching the ROM aperture: a byte written at offset 0 makes the
// controller shift the opcode (and, for a status write, that byte) out to the chip, a byte
// read returns the chip's answer, and a block written at an address in page mode becomes one
// program command. TolmSerialRom reaches the control registers directly, MarrowSerialRom
// through the bridge chip's index/data pair.
//
// Every poll allows max(tfactor, 1) x 1000 polls and, when those run out, goes on until
// max(tfactor, 1) x kPollMsPerFactor milliseconds have passed on the context's clock: on a fast
// access path a thousand polls are over long before a status write or a chip erase is, and a
// good chip must not fail for it.
#include <cstdint>

#include "flash/backends/backends.h"

namespace flash {

inline constexpr uint32_t kSepromCntl1 = 0x1C0, kSepromCntl2 = 0x1C4;
inline constexpr uint32_t kPollMsPerFactor = 1000;
// The bridge chip's index/data pair, and the index it is left at between accesses.
inline constexpr uint32_t kBridgeIndex = 0xA0, kBridgeData = 0xA4, kBridgeParkedIndex = 0xA4;

template <class Base>
class SepromSerial : public Base {
 public:
  using Base::Base;

  virtual uint32_t RdSepromCntl(int index);
  virtual void WrSepromCntl(int index, uint32_t value);
  bool ClearBlockProtect();
  uint8_t GetBlockProtect();
  bool WriteEnable();
  bool WriteDisable();
  uint8_t PollStatus(uint8_t value, uint8_t mask);
  bool ExeCommand(uint32_t kind, uint8_t opcode);
  // Leading bytes that match `data` (without data: leading blank bytes).
  uint64_t Verify(const uint8_t* data, uint64_t address, uint64_t length);
  bool PageCommand(const uint8_t* data, uint64_t address, uint64_t length, uint32_t cntl1);
  uint64_t Write(const uint8_t* data, uint64_t address, uint64_t length);
  bool SectorErase(uint32_t sector);
  uint64_t ChipErase(uint8_t opcode);

  uint64_t BulkEraseAt25f() override;
  uint64_t BulkEraseStm25p() override;
  uint64_t BulkEraseSst() override;
  uint64_t WriteAt25f(const uint8_t* data, uint64_t address, uint64_t length) override {
    return Write(data, address, length);
  }
  uint64_t WriteStm25p(const uint8_t* data, uint64_t address, uint64_t length) override {
    return Write(data, address, length);
  }
  uint64_t WriteSst(const uint8_t* data, uint64_t address, uint64_t length) override {
    return Write(data, address, length);
  }
  uint64_t Read(uint8_t* buffer, uint64_t address, uint64_t length) override;
  uint8_t ReadStatus() override { return PollStatus(0, 0); }
  bool WriteStatusRegister(uint8_t value) override;

  uint32_t tfactor = 0;

 protected:
  // Polls `idle` until it holds or the budget runs out; true when it held.
  template <class F>
  bool PollUntil(F&& idle);
  // Polls SEPROM_CNTL1 until the controller is idle; the last value read.
  uint32_t PollControllerIdle();
  // Loads both control words, starts the command with `value` on the ROM window, waits for the
  // controller and puts the saved words `c` and `d` back; the busy bits it shows after.
  uint32_t RunCommand(uint32_t c, uint32_t d, uint32_t cntl1, uint32_t cntl2, uint8_t value);
  // Erase attempts up to the retry limit, the repeats counted; `attempt(r)` leaves its result in
  // r and is true when no further attempt is wanted.
  template <class F>
  uint64_t EraseTries(F&& attempt);
};

extern template class SepromSerial<CTolmSerial>;
extern template class SepromSerial<CMarrowSerial>;

class TolmSerialRom final : public SepromSerial<CTolmSerial> {
 public:
  using SepromSerial<CTolmSerial>::SepromSerial;
};

class MarrowSerialRom final : public SepromSerial<CMarrowSerial> {
 public:
  using SepromSerial<CMarrowSerial>::SepromSerial;
  uint32_t RdSepromCntl(int index) override;
  void WrSepromCntl(int index, uint32_t value) override;
  uint64_t Read(uint8_t* buffer, uint64_t address, uint64_t length) override;
};

}  // namespace flash
