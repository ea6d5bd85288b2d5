#include "sim/access_log.h"

#include <cstdio>
#include <ostream>

namespace sim {

const char* KindName(AccessKind kind) {
  switch (kind) {
    case AccessKind::kPortRead:
      return "port-read";
    case AccessKind::kMemoryRead:
      return "memory-read";
    case AccessKind::kMemoryWrite:
      return "memory-write";
    case AccessKind::kConfigRead:
      return "config-read";
    case AccessKind::kConfigWrite:
      return "config-write";
    case AccessKind::kMap:
      return "map";
    case AccessKind::kViewRead:
      return "view-read";
    case AccessKind::kViewWrite:
      return "view-write";
    case AccessKind::kOpen:
      return "open";
    case AccessKind::kRejected:
      return "rejected";
    case AccessKind::kDevice:
      return "device";
  }
  return "?";
}

std::string ToString(const Access& a) {
  char text[160];
  if (a.kind == AccessKind::kConfigRead || a.kind == AccessKind::kConfigWrite) {
    std::snprintf(text, sizeof text, "%s %02X:%02X.%X+%03X w%u = %llX%s", KindName(a.kind),
                  unsigned(a.address >> 20 & 0xFF), unsigned(a.address >> 15 & 31),
                  unsigned(a.address >> 12 & 7), unsigned(a.address & 0xFFF), a.width,
                  (unsigned long long)a.value, a.ok ? "" : " FAILED");
  } else {
    std::snprintf(text, sizeof text, "%s %llX w%u = %llX%s", KindName(a.kind),
                  (unsigned long long)a.address, a.width, (unsigned long long)a.value,
                  a.ok ? "" : " FAILED");
  }
  std::string out = text;
  if (!a.note.empty()) out += " (" + a.note + ")";
  return out;
}

std::ostream& operator<<(std::ostream& os, const Access& access) {
  return os << ToString(access);
}

void AccessLog::Record(Access access) {
  if (!enabled_ || (keep_ && !keep_(access))) return;
  entries_.push_back(std::move(access));
  while (entries_.size() > capacity_) {
    entries_.pop_front();
    ++dropped_;
  }
}

void AccessLog::Record(AccessKind kind, uint64_t address, uint32_t width, uint64_t value, bool ok) {
  if (!enabled_) return;
  Record(Access{kind, address, width, value, ok, {}});
}

std::vector<Access> AccessLog::OfKind(AccessKind kind) const {
  std::vector<Access> out;
  for (const Access& a : entries_)
    if (a.kind == kind) out.push_back(a);
  return out;
}

}  // namespace sim
