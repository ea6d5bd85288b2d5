#include "flash/backends.h"

#include "flash/tolm_serial.h"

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
  b->parallel = std::make_unique<CParallelFlash>(owner);
  b->tolmSerial = std::make_unique<TolmSerialRom>(owner);
  b->marrowSerial = std::make_unique<MarrowSerialRom>(owner);
  b->hardwareI2c = std::make_unique<CHwI2CRom>(owner);
  b->gpioI2c = std::make_unique<CGpioI2C>(owner);
  b->sii1930 = std::make_unique<CSii1930Update>(owner, b->gpioI2c.get());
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

}  // namespace

BackendSet* Backends() {
  return Set().get();
}

void AcquireBackends(CFlash* owner) {
  if (Count()++ == 0) Set() = CreateBackends(owner);
}

void ReleaseBackends() {
  if (Count() == 0) return;
  if (Count()-- == 1) Set().reset();
}

int BackendReferenceCount() {
  return Count();
}

}  // namespace flash
