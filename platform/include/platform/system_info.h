#pragma once
// Facts about the processor and the installation.
#include <cstdint>

namespace platform {

// Native processor architecture codes as the system reports them.
enum : uint16_t {
  kArchIntel = 0,
  kArchIa64 = 6,
  kArchAmd64 = 9,
  kArchArm64 = 12,
  kArchUnknown = 0xFFFF,
};

// The system's memory record, 64-bit throughout. `length` must be the record's size, as the
// system demands of its callers; the defaults hold until a successful call fills the record.
struct MemoryStatusRecord {
  uint32_t length = sizeof(MemoryStatusRecord);
  uint32_t memoryLoad = 0;  // percent of physical memory in use
  uint64_t totalPhysical = 0;
  uint64_t availablePhysical = 0;
  uint64_t totalPageFile = 0;
  uint64_t availablePageFile = 0;
  uint64_t totalVirtual = 0;
  uint64_t availableVirtual = 0;
  uint64_t availableExtendedVirtual = 0;
};

// What one CPUID leaf returns (sub-leaf 0).
struct CpuidRegisters {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  bool operator==(const CpuidRegisters&) const = default;
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  virtual uint16_t NativeArchitecture() = 0;
  // True on Windows 6.2 (8 / Server 2012) or later.
  virtual bool IsWindows62OrLater() = 0;
  // Physical, page-file and virtual memory now; false (record untouched) when the call is
  // refused, as it is for a record whose length is not its size.
  virtual bool GlobalMemoryStatus(MemoryStatusRecord* status) {
    (void)status;
    return false;
  }
  // CPUID with the leaf in EAX and 0 in ECX. Leaf 0 gives the highest basic leaf in EAX and
  // the vendor text in EBX, EDX, ECX; 0x80000000 the highest extended leaf in EAX; 0x80000002
  // to 0x80000004 the brand text, 16 bytes each. A leaf above its range's highest returns what
  // the highest basic leaf returns.
  virtual CpuidRegisters Cpuid(uint32_t leaf) {
    (void)leaf;
    return {};
  }
};

}  // namespace platform
