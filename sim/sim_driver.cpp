// The diagnostic driver of the simulated machine: its six control requests, checked the way a
// careful driver checks them, and the views its map request hands out.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "sim/machine_impl.h"

namespace sim {
namespace {

constexpr uint32_t kStatusInvalidParameter = 0xC000000D;
constexpr uint64_t kViewBase = 0x7FF000000000ull;

uint16_t Get16(const uint8_t* b) {
  return uint16_t(b[0] | b[1] << 8);
}
uint32_t Get32(const uint8_t* b) {
  return uint32_t(Get16(b)) | uint32_t(Get16(b + 2)) << 16;
}
uint64_t Get64(const uint8_t* b) {
  return uint64_t(Get32(b)) | uint64_t(Get32(b + 4)) << 32;
}
void Put32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
}
uint64_t FirstBytes(const uint8_t* b, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n && i < 8; ++i) v |= uint64_t(b[i]) << (8 * i);
  return v;
}

struct RequestShape {
  uint32_t code;
  uint32_t length;
  AccessKind kind;
};
constexpr RequestShape kShapes[] = {
    {request::kPortRead, 8, AccessKind::kPortRead},
    {request::kMemoryRead, 268, AccessKind::kMemoryRead},
    {request::kMemoryWrite, 268, AccessKind::kMemoryWrite},
    {request::kConfigRead, 10, AccessKind::kConfigRead},
    {request::kConfigWrite, 10, AccessKind::kConfigWrite},
    {request::kMap, 33, AccessKind::kMap},
};

// A view may be kept longer than its machine lives (a flash context that outlives a test's
// machine); it reaches the machine through the machine's handle, which is cleared when the
// machine goes, and from then on reads all ones and drops writes.
class SimView final : public platform::MemoryView {
 public:
  SimView(std::shared_ptr<Machine::Impl*> machine, uint64_t physical, uint64_t size)
      : machine_(std::move(machine)), physical_(physical), size_(size) {}

  uint64_t Size() const override { return size_; }
  uint8_t Read8(uint64_t offset) override { return uint8_t(Read(offset, 1)); }
  uint16_t Read16(uint64_t offset) override { return uint16_t(Read(offset, 2)); }
  uint32_t Read32(uint64_t offset) override { return Read(offset, 4); }
  void Write8(uint64_t offset, uint8_t value) override { Write(offset, 1, value); }
  void Write16(uint64_t offset, uint16_t value) override { Write(offset, 2, value); }
  void Write32(uint64_t offset, uint32_t value) override { Write(offset, 4, value); }

  void ReadBlock(uint64_t offset, uint8_t* dst, size_t length) override {
    std::memset(dst, 0xFF, length);
    Machine::Impl* m = *machine_;
    if (offset >= size_ || length == 0 || !m) return;
    size_t inside = size_t(std::min<uint64_t>(length, size_ - offset));
    m->ReadBlock(physical_ + offset, dst, inside);
    Charge(*m, inside);
    m->log.Record(AccessKind::kViewRead, physical_ + offset, uint32_t(inside),
                  FirstBytes(dst, inside));
  }

  void WriteBlock(uint64_t offset, const uint8_t* src, size_t length) override {
    Machine::Impl* m = *machine_;
    if (offset >= size_ || length == 0 || !m) return;
    size_t inside = size_t(std::min<uint64_t>(length, size_ - offset));
    m->WriteBlock(physical_ + offset, src, inside);
    Charge(*m, inside);
    m->log.Record(AccessKind::kViewWrite, physical_ + offset, uint32_t(inside),
                  FirstBytes(src, inside));
  }

 private:
  bool Inside(uint64_t offset, unsigned width) const {
    return offset < size_ && width <= size_ - offset;
  }
  // One bus access per dword moved.
  static void Charge(Machine::Impl& m, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 4) m.clock.ChargeAccess();
  }
  uint32_t Read(uint64_t offset, unsigned width) {
    Machine::Impl* m = *machine_;
    if (!m || !Inside(offset, width)) return AllOnes(width);
    m->clock.ChargeAccess();
    uint32_t v = m->Read(physical_ + offset, width);
    m->log.Record(AccessKind::kViewRead, physical_ + offset, width, v);
    return v;
  }
  void Write(uint64_t offset, unsigned width, uint32_t value) {
    Machine::Impl* m = *machine_;
    if (!m || !Inside(offset, width)) return;
    m->clock.ChargeAccess();
    m->Write(physical_ + offset, width, value);
    m->log.Record(AccessKind::kViewWrite, physical_ + offset, width, value);
  }

  std::shared_ptr<Machine::Impl*> machine_;
  uint64_t physical_;
  uint64_t size_;
};

// ROMFORGE_SIM_HOLD names a file: before its first memory write the program announces that it
// is held by creating "<file>.held" and waits, in real time, until the file exists, so that a
// test can act while a run is under way. Two minutes at most, so that nothing waits forever.
void HoldIfAsked() {
  const char* named = std::getenv("ROMFORGE_SIM_HOLD");
  if (named == nullptr || *named == 0) return;
  const std::filesystem::path go = named;
  std::filesystem::path held = go;
  held += ".held";
  std::ofstream{held};
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::error_code ec;
  while (!std::filesystem::exists(go, ec) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

bool SimDriver::OpenDevice() {
  bool fail = m_.CountAndCheckFault(request::kOpen) || !m_.driverPresent;
  m_.log.Record(AccessKind::kOpen, 0, 0, fail ? 0 : 1, !fail);
  if (fail) return false;
  m_.opened = true;
  return true;
}

void SimDriver::CloseDevice() {
  m_.opened = false;
  // Closing the handle is where a program is done with the hardware: keep what it programmed.
  m_.FlushDevices();
}

bool SimDriver::Control(uint32_t code, uint8_t* buffer, uint32_t length) {
  const RequestShape* shape = nullptr;
  for (const RequestShape& s : kShapes)
    if (s.code == code) shape = &s;
  m_.clock.ChargeAccess();
  if (!shape) {
    m_.log.Record(AccessKind::kRejected, code, length, 0, false);
    return false;
  }
  const bool fault = m_.CountAndCheckFault(code);
  if (fault || !m_.opened || !buffer || length != shape->length) {
    m_.log.Record(shape->kind, 0, length, 0, false);
    return false;
  }
  switch (code) {
    case request::kPortRead:
      return PortRead(buffer);
    case request::kMemoryRead:
      return MemoryRead(buffer);
    case request::kMemoryWrite:
      if (!m_.holdChecked) {
        m_.holdChecked = true;
        HoldIfAsked();
      }
      return MemoryWrite(buffer);
    case request::kConfigRead:
      return ConfigRead(buffer);
    case request::kConfigWrite:
      return ConfigWrite(buffer);
    case request::kMap:
      return Map(buffer);
  }
  return false;
}

bool SimDriver::PortRead(uint8_t* b) {
  const uint16_t port = Get16(b);
  const unsigned width = Get16(b + 2);
  if (width != 1 && width != 2 && width != 4) {
    m_.log.Record(AccessKind::kPortRead, port, width, 0, false);
    return false;
  }
  ++m_.portReads[port];
  auto it = m_.portValues.find(port);
  uint32_t value = (it == m_.portValues.end() ? 0xFFFFFFFFu : it->second) & AllOnes(width);
  Put32(b + 4, value);
  m_.log.Record(AccessKind::kPortRead, port, width, value);
  return true;
}

// Memory record: address low, address high, length, reserved, 256 data bytes. The address
// and length come back even for a record that is refused, for the log.
static bool MemoryRecordOk(const uint8_t* b, uint64_t* address, unsigned* length) {
  *address = Get64(b);
  *length = Get16(b + 8);
  if (*length == 0 || *length > 256 || Get16(b + 10) != 0) return false;
  return *address + *length - 1 >= *address;  // no wrap past the top of the address space
}

bool SimDriver::MemoryRead(uint8_t* b) {
  uint64_t address;
  unsigned length;
  if (!MemoryRecordOk(b, &address, &length)) {
    m_.log.Record(AccessKind::kMemoryRead, address, length, 0, false);
    return false;
  }
  m_.ReadBlock(address, b + 12, length);
  m_.log.Record(AccessKind::kMemoryRead, address, length, FirstBytes(b + 12, length));
  return true;
}

bool SimDriver::MemoryWrite(uint8_t* b) {
  uint64_t address;
  unsigned length;
  if (!MemoryRecordOk(b, &address, &length)) {
    m_.log.Record(AccessKind::kMemoryWrite, address, length, 0, false);
    return false;
  }
  m_.WriteBlock(address, b + 12, length);
  m_.log.Record(AccessKind::kMemoryWrite, address, length, FirstBytes(b + 12, length));
  return true;
}

// Configuration record: bus, device, function, width, offset, reserved, value.
bool SimDriver::ConfigRead(uint8_t* b) {
  const uint8_t bus = b[0], device = b[1], function = b[2], width = b[3], offset = b[4];
  const uint64_t where = ConfigLocation(bus, device, function, offset);
  if (device > 31 || function > 7 || (width != 1 && width != 2 && width != 4) || b[5] != 0 ||
      offset + width > 256) {
    m_.log.Record(AccessKind::kConfigRead, where, width, 0, false);
    return false;
  }
  uint32_t value = m_.ConfigRead({bus, device, function}, offset, width) & AllOnes(width);
  Put32(b + 6, value);
  m_.log.Record(AccessKind::kConfigRead, where, width, value);
  return true;
}

bool SimDriver::ConfigWrite(uint8_t* b) {
  const uint8_t bus = b[0], device = b[1], function = b[2], width = b[3], offset = b[4];
  const uint64_t where = ConfigLocation(bus, device, function, offset);
  const uint16_t value = Get16(b + 6);
  if (device > 31 || function > 7 || width != 2 || b[5] != 0 || b[8] != 0 || b[9] != 0 ||
      offset + width > 256) {
    m_.log.Record(AccessKind::kConfigWrite, where, width, value, false);
    return false;
  }
  m_.ConfigWrite({bus, device, function}, offset, 2, value);
  m_.log.Record(AccessKind::kConfigWrite, where, 2, value);
  return true;
}

// Map record: physical address, length, status, second value, view address, flag.
bool SimDriver::Map(uint8_t* b) {
  const uint64_t physical = Get64(b);
  const uint32_t length = Get32(b + 8);
  const uint8_t flag = b[32];
  if (flag > 1) {
    m_.log.Record(AccessKind::kMap, physical, length, 0, false);
    return false;
  }
  uint32_t status = 0;
  uint64_t second = 0, view = 0;
  if (length == 0 || physical + length - 1 < physical) {
    status = kStatusInvalidParameter;
  } else {
    const uint64_t n = m_.mappings.size() + 1;
    view = kViewBase + (n << 33) + (physical & 0xFFF);
    second = 0x100 + 4 * (n - 1);
    m_.mappings.push_back({view, physical, length});
  }
  Put32(b + 12, status);
  Put64(b + 16, second);
  Put64(b + 24, view);
  m_.log.Record(AccessKind::kMap, physical, length, view);
  return true;
}

std::shared_ptr<platform::MemoryView> SimApertures::View(uint64_t viewAddress, uint64_t length) {
  // Mapping n (from 1) owns the 2^33 bytes of view addresses from kViewBase + n * 2^33, so
  // the address names its mapping without a search.
  if (viewAddress < kViewBase + (1ull << 33)) return nullptr;
  const uint64_t n = (viewAddress - kViewBase) >> 33;
  if (n > m_.mappings.size()) return nullptr;
  const Mapping& map = m_.mappings[n - 1];
  if (viewAddress < map.view || viewAddress - map.view >= map.length) return nullptr;
  const uint64_t skip = viewAddress - map.view;
  return std::make_shared<SimView>(m_.handle, map.physical + skip,
                                   std::min<uint64_t>(length, map.length - skip));
}

}  // namespace sim
