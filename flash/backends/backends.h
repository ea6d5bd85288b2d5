#pragma once
// The ROM back-ends: one process-wide set, created by the first flash context and freed by the
// last (see BackendSet); `ctx` is the context the set was last bound to. Each class carries the
// operations the context calls; the bodies here are the "not available" answers (no ID, nothing
// erased, read or written), which the context turns into its failures. Each back-end's own
// implementation derives from these and is created in CreateBackends().
#include <array>
#include <cstdint>
#include <memory>

#include "flash/backends/rom_sw.h"
#include "flash/spi_part.h"
#include "flash/type_table.h"

namespace flash {

class CFlash;

// Byte-wide JEDEC flash behind the ROM aperture.
class CParallelFlash {
 public:
  explicit CParallelFlash(CFlash* owner) : ctx(owner) {}
  virtual ~CParallelFlash() = default;
  virtual uint16_t ReadId() { return 0xFFFF; }
  virtual uint64_t BulkErase() { return 0; }
  virtual uint64_t Read(uint8_t*, uint64_t, uint64_t) { return 0; }
  virtual uint64_t Write(const uint8_t*, uint64_t, uint64_t) { return 0; }

  CFlash* ctx;
  bool swizzled = false;
  uint64_t romSize = 0, pageSize = 0, eraseSize = 0;
  uint32_t delayMs = 0, retryLimit = 0, retryCount = 0;
};

// Serial EEPROM on the chip's serial-ROM controller.
class CTolmSerial {
 public:
  explicit CTolmSerial(CFlash* owner) : ctx(owner) {}
  virtual ~CTolmSerial() = default;
  virtual uint64_t BulkEraseAt25f() { return 0; }
  virtual uint64_t BulkEraseStm25p() { return 0; }
  virtual uint64_t BulkEraseSst() { return 0; }
  virtual uint64_t WriteAt25f(const uint8_t*, uint64_t, uint64_t) { return 0; }
  virtual uint64_t WriteStm25p(const uint8_t*, uint64_t, uint64_t) { return 0; }
  virtual uint64_t WriteSst(const uint8_t*, uint64_t, uint64_t) { return 0; }
  virtual uint64_t Read(uint8_t*, uint64_t, uint64_t) { return 0; }
  virtual uint8_t ReadStatus() { return 0xFF; }
  virtual bool WriteStatusRegister(uint8_t) { return false; }

  CFlash* ctx;
  uint64_t romSize = 0, pageSize = 0;
  uint32_t delayMs = 0, retryLimit = 0, retryCount = 0;
};

// The same controller reached through the bridge chip's index/data pair.
class CMarrowSerial : public CTolmSerial {
 public:
  using CTolmSerial::CTolmSerial;
};

// I2C EEPROM on the chip's own I2C engine.
class CHwI2CRom {
 public:
  explicit CHwI2CRom(CFlash* owner) : ctx(owner) {}
  virtual ~CHwI2CRom() = default;
  virtual uint64_t Read(uint8_t*, uint64_t) { return 0; }
  // With verify, only the bytes that read back as written count.
  virtual uint64_t Write(const uint8_t*, uint64_t, bool /*verify*/) { return 0; }

  CFlash* ctx;
};

// I2C EEPROM on two GPIO lines.
class CGpioI2C {
 public:
  explicit CGpioI2C(CFlash* owner) : ctx(owner) {}
  virtual ~CGpioI2C() = default;
  // Detection: bus timing defaults, the four line registers and masks (clock out, data out,
  // clock in, data in), the device address bytes, and a one-byte read at offset 0.
  virtual void SetTimingDefaults(uint32_t, uint32_t, uint32_t, uint32_t) {}
  virtual void SetLines(const uint64_t (&)[8]) {}
  virtual void SetAddressBytes(const uint8_t*, int) {}
  virtual bool ReadProbeByte(uint8_t*) { return false; }
  // The I2C_INFO, I2C_WSEQ and I2C_RSEQ records that follow an I2C_TABLE header.
  virtual void LoadSequences(const TableWord*, const TableWord*) {}
  virtual uint64_t Read(uint8_t*, uint64_t, uint64_t, bool) { return 0; }
  virtual uint64_t Write(const uint8_t*, uint64_t, uint64_t, bool) { return 0; }

  CFlash* ctx;
};

// Firmware of the SiI1930 microcontroller, over the GPIO I2C bus.
class CSii1930Update {
 public:
  CSii1930Update(CFlash* owner, CGpioI2C* i2c) : ctx(owner), bus(i2c) {}
  virtual ~CSii1930Update() = default;
  virtual uint64_t Read(uint64_t, uint64_t, uint8_t*) { return 0; }
  virtual uint64_t Write(uint64_t, uint64_t, const uint8_t*) { return 0; }
  virtual uint32_t Checksum(const uint8_t*, uint64_t) { return 0; }
  virtual uint32_t ChecksumRom(uint64_t, uint64_t) { return 0; }

  CFlash* ctx;
  CGpioI2C* bus;
  uint8_t verified = 0;
  uint8_t versionOnly = 0;
  int32_t resetPin = -1, programPin = -1;
};

constexpr int kClassEngineCount = 10;  // classes 21 to 30

struct BackendSet {
  std::unique_ptr<CParallelFlash> parallel;
  std::unique_ptr<CTolmSerial> tolmSerial;
  std::unique_ptr<CMarrowSerial> marrowSerial;
  std::unique_ptr<CHwI2CRom> hardwareI2c;
  std::unique_ptr<CGpioI2C> gpioI2c;
  std::unique_ptr<CSii1930Update> sii1930;
  std::unique_ptr<CGenSPI> genSpi;
  std::unique_ptr<CRomSwSpi> engineA;
  std::unique_ptr<CSmnSpi> smnEngine;
  // Classes 21, 22, 23, 24, 25, 26, 27, 28, 29, 30 in this order.
  std::array<std::unique_ptr<CRomSwSpi>, kClassEngineCount> classEngines;

  // Every SPI engine: CGenSPI, the base engine, the SMN engine and the class engines.
  template <class F>
  void ForEachSpiEngine(F&& f) {
    f(*genSpi);
    f(*engineA);
    f(*smnEngine);
    for (auto& e : classEngines) f(*e);
  }
};

// The set as it stands (nullptr before the first CFlash::Init and after the last Deinit).
BackendSet* Backends();
// The set with every back-end bound to `ctx`, the context about to run an operation through it
// (the set is shared, so each context binds it again); nullptr when there is none.
BackendSet* BackendsFor(CFlash& ctx);
// Creation and release by reference count (CFlash::Init / CFlash::Deinit). A release leaves
// no back-end bound to the context that gives its reference back.
void AcquireBackends(CFlash* owner);
void ReleaseBackends(CFlash* owner);
int BackendReferenceCount();

}  // namespace flash
