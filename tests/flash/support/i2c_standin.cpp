#include "i2c_standin.h"

namespace flashtest {
namespace {

constexpr uint64_t kByteNs = 90000;  // nine clocks at 100 kHz

}  // namespace

bool I2cStandIn::Send(uint8_t byte) {
  clock_.Advance(kByteNs);
  return device_.Write(byte);
}

uint64_t I2cStandIn::Write(const uint8_t* data, uint64_t reg, uint64_t length, bool) {
  Transfer t{false, uint8_t(reg), {}, false, clock_.NowNs()};
  device_.Start();
  bool ok = Send(address_) && Send(uint8_t(reg));
  for (uint64_t i = 0; ok && i < length; ++i) {
    ok = Send(data[i]);
    t.bytes.push_back(data[i]);
  }
  device_.Stop();
  t.ok = ok;
  transfers.push_back(t);
  return ok ? length : 0;
}

uint64_t I2cStandIn::Read(uint8_t* buffer, uint64_t reg, uint64_t length, bool) {
  Transfer t{true, uint8_t(reg), {}, false, clock_.NowNs()};
  device_.Start();
  bool ok = Send(address_) && Send(uint8_t(reg));
  if (ok) {
    device_.Start();
    ok = Send(uint8_t(address_ | 1));
  }
  for (uint64_t i = 0; ok && i < length; ++i) {
    clock_.Advance(kByteNs);
    buffer[i] = device_.Read();
    device_.ReadAcknowledged(i + 1 < length);
    t.bytes.push_back(buffer[i]);
  }
  device_.Stop();
  t.ok = ok;
  transfers.push_back(t);
  return ok ? length : 0;
}

std::vector<I2cStandIn::Transfer> I2cStandIn::WritesTo(uint8_t reg) const {
  std::vector<Transfer> out;
  for (const Transfer& t : transfers)
    if (!t.read && t.reg == reg) out.push_back(t);
  return out;
}

}  // namespace flashtest
