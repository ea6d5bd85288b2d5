#pragma once
// The user-mode client of the diagnostic driver. It opens the driver's device interface and
// wraps its six control requests; each request sends one little-endian record that the driver
// fills in and hands back. The hardware-access functions (hwaccess.h) own the one the program
// uses; any further client (a test's, a tool's) shares the device through the transport, which
// stays open until the last client is gone.
#include <cstdint>

namespace platform {
class DriverTransport;
}

// Control codes: device type 0xFFF0, buffered, any access.
constexpr uint32_t DiagControlCode(uint32_t function) {
  return 0xFFF00000u | function << 2;
}

class CVexaDiagIO {
 public:
  static constexpr uint32_t kReadPortCode = DiagControlCode(0xA05);     // 0xFFF02814
  static constexpr uint32_t kReadMemoryCode = DiagControlCode(0xA07);   // 0xFFF0281C
  static constexpr uint32_t kWriteMemoryCode = DiagControlCode(0xA08);  // 0xFFF02820
  static constexpr uint32_t kReadConfigCode = DiagControlCode(0xA0B);   // 0xFFF0282C
  static constexpr uint32_t kWriteConfigCode = DiagControlCode(0xA0C);  // 0xFFF02830
  static constexpr uint32_t kMapPhysicalCode = DiagControlCode(0xA29);  // 0xFFF028A4
  static constexpr uint32_t kPortRecordSize = 8;
  static constexpr uint32_t kMemoryRecordSize = 268;
  static constexpr uint32_t kConfigRecordSize = 10;
  static constexpr uint32_t kMapRecordSize = 33;
  static constexpr uint32_t kMemoryPieceSize = 256;

  // Uses the platform's current driver transport.
  CVexaDiagIO();
  explicit CVexaDiagIO(platform::DriverTransport* transport);
  virtual ~CVexaDiagIO();
  CVexaDiagIO(const CVexaDiagIO&) = delete;
  CVexaDiagIO& operator=(const CVexaDiagIO&) = delete;

  // 1 when the device is open, else 0. Shows nothing on failure.
  int OpenDiagDevice();

  // The driver's status; the view address and the driver's second value come back through the
  // outputs (both 0 after a failed request).
  uint32_t MapPhysical(uint64_t physical, uint32_t length, uint8_t flag, uint64_t* viewAddress,
                       uint64_t* secondValue);
  // 32-bit port read; 0 when the request fails.
  uint32_t ReadPort(uint16_t port);
  // Any length, in 256-byte pieces. False at the first failed piece; the pieces already read
  // stay in the destination.
  bool ReadMemory(uint32_t addressHigh, uint32_t addressLow, uint8_t* destination, uint32_t count);
  bool WriteMemory(uint32_t addressHigh, uint32_t addressLow, const uint8_t* source,
                   uint32_t count);
  // Configuration reads; 0 when the request fails.
  uint8_t ReadConfigByte(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset);
  uint16_t ReadConfigWord(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset);
  uint32_t ReadConfigDword(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset);
  // The driver writes configuration words only: the value's low 16 bits are sent. All ones on
  // success, 0 on failure.
  uint32_t WriteConfigWord(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset,
                           uint32_t value);

 private:
  uint32_t ReadConfig(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset, uint8_t width);
  bool Send(uint32_t code, uint8_t* record, uint32_t length);

  uint32_t opened_ = 0;
  platform::DriverTransport* transport_;
};
