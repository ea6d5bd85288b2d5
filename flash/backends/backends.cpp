#include "flash/backends/backends.h"

#include "flash/backends/gpio_i2c.h"
#include "flash/backends/hw_i2c_rom.h"
#include "flash/backends/parallel_flash.h"
#include "flash/backends/sii1930_update.h"
#include "flash/backends/tolm_serial.h"

namespace flash {
namespace {

std::unique_ptr<BackendSet>& Set() {
  static std::unique_ptr<BackendSet> set;
  return set;
}
int& Count() {
  static int count = 0;
  return count;
}

// The 19 objects, in their fixed order.
std::unique_ptr<BackendSet> CreateBackends(CFlash* owner) {
  auto b = std::make_unique<BackendSet>();
  b->parallel = std::make_unique<CJedecParallelFlash>(owner);
  b->tolmSerial = std::make_unique<TolmSerialRom>(owner);
  b->marrowSerial = std::make_unique<MarrowSerialRom>(owner);
  b->hardwareI2c = std::make_unique<HwI2cRom>(owner);
  b->gpioI2c = std::make_unique<GpioI2c>(owner);
  b->sii1930 = std::make_unique<CSii1930Updater>(owner, b->gpioI2c.get());
  b->genSpi = std::make_unique<CGenSPI>(owner);
  b->engineA = std::make_unique<CRomSwSpi>(owner);
  b->smnEngine = std::make_unique<CSmnSpi>(owner);
  auto& e = b->classEngines;  // classes 21 to 30
  e[0] = std::make_unique<CPellamSpi>(owner, 1);
  e[1] = std::make_unique<CPellamGfxOffSpi>(owner);
  e[2] = std::make_unique<CPellamSpi>(owner, 3);
  e[3] = std::make_unique<CPellamSkuSpi>(owner, true);
  e[4] = std::make_unique<CPellamSkuSpi>(owner, true);
  e[5] = std::make_unique<CPellamSkuSpi>(owner, false);
  e[6] = std::make_unique<CPellamSpi>(owner, 3);
  for (size_t i = 7; i < e.size(); ++i) e[i] = std::make_unique<CGpioPadSpi>(owner);
  return b;
}

void Bind(BackendSet& b, CFlash* ctx) {
  b.parallel->ctx = ctx;
  b.tolmSerial->ctx = ctx;
  b.marrowSerial->ctx = ctx;
  b.hardwareI2c->ctx = ctx;
  b.gpioI2c->ctx = ctx;
  b.sii1930->ctx = ctx;
  b.ForEachSpiEngine([ctx](CGenSPI& e) { e.ctx = ctx; });
}

}  // namespace

BackendSet* Backends() {
  return Set().get();
}

BackendSet* BackendsFor(CFlash& ctx) {
  if (BackendSet* b = Set().get()) {
    Bind(*b, &ctx);
    return b;
  }
  return nullptr;
}

void AcquireBackends(CFlash* owner) {
  if (Count()++ == 0) Set() = CreateBackends(owner);
}

void ReleaseBackends(CFlash* owner) {
  if (Count() == 0) return;
  if (Count()-- == 1) {
    Set().reset();
  } else if (Set()->parallel->ctx == owner) {
    Bind(*Set(), nullptr);
  }
}

int BackendReferenceCount() {
  return Count();
}

}  // namespace flash
