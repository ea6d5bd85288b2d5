#pragma once
// What the simulated machine saw on its buses, one entry per driver request or aperture
// access, so tests can assert exact access sequences. Device models may add their own entries
// (kind kDevice, with a note) for events that are not bus accesses.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace sim {

enum class AccessKind {
  kPortRead,    // address = port
  kMemoryRead,  // driver memory request; address = physical, width = byte count
  kMemoryWrite,
  kConfigRead,  // driver configuration request; address = ConfigLocation(...)
  kConfigWrite,
  kMap,       // address = physical, width = length, value = view address handed out
  kViewRead,  // access through a mapped view; address = physical
  kViewWrite,
  kOpen,      // the driver's device was opened (value 1) or failed to open (ok false)
  kRejected,  // a request with an unknown code; address = the code
  kDevice,    // device-model event, see note
};

// Configuration location in the same layout as an ECAM offset.
constexpr uint64_t ConfigLocation(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset) {
  return uint64_t(bus) << 20 | uint64_t(device & 31) << 15 | uint64_t(function & 7) << 12 |
         (offset & 0xFFFu);
}

struct Access {
  AccessKind kind = AccessKind::kDevice;
  uint64_t address = 0;
  uint32_t width = 0;  // bytes
  uint64_t value = 0;  // the value moved; for longer transfers its first 8 bytes, little-endian
  bool ok = true;      // false: the request failed (rejected or an injected fault)
  std::string note;

  bool operator==(const Access&) const = default;
};

std::string ToString(const Access& access);
std::ostream& operator<<(std::ostream& os, const Access& access);
const char* KindName(AccessKind kind);

class AccessLog {
 public:
  // Decides which accesses are recorded; an empty filter records all of them.
  using Filter = std::function<bool(const Access&)>;

  // Oldest entries are dropped beyond the capacity, so long flashing runs stay bounded; a
  // reader that needs the whole run checks Dropped().
  explicit AccessLog(size_t capacity = 1u << 18) : capacity_(capacity) {}

  void Record(Access access);
  void Record(AccessKind kind, uint64_t address, uint32_t width, uint64_t value, bool ok = true);

  const std::deque<Access>& Entries() const { return entries_; }
  std::vector<Access> OfKind(AccessKind kind) const;
  size_t Size() const { return entries_.size(); }
  // Entries dropped for the capacity since construction or the last Clear().
  size_t Dropped() const { return dropped_; }
  void Clear() {
    entries_.clear();
    dropped_ = 0;
  }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // A reader that looks at a few kinds of access keeps the rest out: a long run then neither
  // costs an entry per bus request nor pushes the wanted entries out of the capacity.
  void SetFilter(Filter keep) { keep_ = std::move(keep); }

 private:
  std::deque<Access> entries_;
  size_t capacity_;
  size_t dropped_ = 0;
  bool enabled_ = true;
  Filter keep_;
};

}  // namespace sim
