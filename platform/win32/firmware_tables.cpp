#include <windows.h>

#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

// Provider and table ids are passed through unchanged: callers build them the way the
// system expects (FourCC for the provider, TableId for the table).
class SystemTables final : public FirmwareTables {
 public:
  uint32_t Enumerate(uint32_t provider, uint8_t* buffer, uint32_t size) override {
    return EnumSystemFirmwareTables(provider, buffer, buffer ? size : 0);
  }
  uint32_t Get(uint32_t provider, uint32_t tableId, uint8_t* buffer, uint32_t size) override {
    return GetSystemFirmwareTable(provider, tableId, buffer, buffer ? size : 0);
  }
};

}  // namespace

FirmwareTables& SystemFirmwareTables() {
  static SystemTables tables;
  return tables;
}

}  // namespace platform::win32
