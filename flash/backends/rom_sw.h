#pragma once
// The ROM_SW controller engines: a hardware SPI master in the GPU runs one transaction from a
// command word, up to 256 data bytes in data registers and a control word. Each engine is the
// SPI back-end with its own transaction and register set; reads go through the ROM aperture
// unless "-noaper" is in force.
#include <array>
#include <cstdint>

#include "flash/backends/gen_spi.h"

namespace flash {

// The kinds of transaction the engines run; they differ in the register path, the pad bits
// they take over, the ROM control settings and the trace lines.
enum class RomSwTransaction { kBase, kSmn, kPellam, kGpioPad };

// The base engine: base register set, base transaction.
class CRomSwSpi : public CGenSPI {
 public:
  explicit CRomSwSpi(CFlash* owner);

  // Aperture read; the SPI read with "-noaper".
  uint64_t ReadArray(uint64_t address, uint64_t length, uint8_t* buffer, bool compare) override;
  // The pads of an engine are fixed by its register set.
  void LoadSoftwareSpi(const TableWord*, const TableWord*) override {}

  RomSwTransaction Kind() const { return kind_; }

 protected:
  uint32_t RunTransfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                       const uint8_t* out, uint32_t inLength, uint8_t* in, bool compare) override;
  void SetRegisterSet(uint32_t padMask, uint32_t padEn, uint32_t padA, uint32_t padY,
                      uint32_t romCtl, uint32_t romCtl2, uint32_t swCntl, uint32_t swStatus,
                      uint32_t swCommand, uint32_t swData0);
  void SetKind(RomSwTransaction kind) { kind_ = kind; }
  // Data byte i lives in the dword at swData[i] rounded down.
  virtual void RecomputeDataRegisters();
  // ROM control and ROM_SW registers (SMN space for the SMN engine).
  virtual uint32_t ReadCore(uint32_t reg);
  virtual void WriteCore(uint32_t reg, uint32_t value);

 private:
  uint32_t ControllerTransfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                              const uint8_t* out, uint32_t inLength, uint8_t* in, bool compare);
  RomSwTransaction kind_ = RomSwTransaction::kBase;
};

// The ROM-enable hook run at the start of the SMN and later transactions, by hook index.
using RomEnableHook = void (*)(CRomSwSpi& engine, CFlash& ctx);
RomEnableHook RomEnableHookFor(uint32_t hookIndex);

// ROM control and ROM_SW registers behind the indirect register pair.
class CSmnSpi : public CRomSwSpi {
 public:
  explicit CSmnSpi(CFlash* owner);
  uint32_t asicClass = 0;

 protected:
  void RecomputeDataRegisters() override;
  uint32_t ReadCore(uint32_t reg) override;
  void WriteCore(uint32_t reg, uint32_t value) override;
};

// The later generation's sets; `set` is 1, 2 or 3.
class CPellamSpi : public CRomSwSpi {
 public:
  CPellamSpi(CFlash* owner, int set);
};

// Set 2 with the GFX-off hooks around the access.
class CPellamGfxOffSpi : public CPellamSpi {
 public:
  explicit CPellamGfxOffSpi(CFlash* owner);
  bool HasStatusHook() const override { return true; }
  bool StatusHook(CFlash& ctx, const TableWord*) override;
  bool HasCloseHook() const override { return true; }
  bool CloseHook(CFlash& ctx) override;
};

// Set 3 with the allowed-SKU check as its open hook; with or without the CU registers.
class CPellamSkuSpi : public CPellamSpi {
 public:
  CPellamSkuSpi(CFlash* owner, bool withCuRegisters);
  bool HasStatusHook() const override { return true; }
  bool StatusHook(CFlash& ctx, const TableWord*) override;
};

// The gpiopad set: no software-SPI fallback, a second ROM control override, its own read bit.
class CGpioPadSpi : public CRomSwSpi {
 public:
  explicit CGpioPadSpi(CFlash* owner);
};

}  // namespace flash
