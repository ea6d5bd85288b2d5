#pragma once
// A driver transport that keeps every request it is sent (code and record bytes as they went
// out) and answers from a script, so tests can check the wire records byte by byte.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/driver_transport.h"

namespace hwtest {

struct SentRequest {
  uint32_t code = 0;
  std::vector<uint8_t> record;  // as sent, before the answer was filled in

  uint16_t U16(size_t at) const { return uint16_t(record[at] | record[at + 1] << 8); }
  uint32_t U32(size_t at) const { return U16(at) | uint32_t(U16(at + 2)) << 16; }
  uint64_t U64(size_t at) const { return U32(at) | uint64_t(U32(at + 4)) << 32; }
};

class RecordingTransport final : public platform::DriverTransport {
 public:
  // Fills in the answer; false makes the request fail. The default answers every request
  // without changing the record.
  using Answer = std::function<bool(uint32_t code, uint8_t* record, uint32_t length)>;

  bool Control(uint32_t code, uint8_t* buffer, uint32_t length) override;

  bool openSucceeds = true;
  bool isOpen = false;
  int opens = 0;
  int closes = 0;
  Answer answer;
  std::vector<SentRequest> sent;

 protected:
  // opens and closes count the device's own openings and closings.
  bool OpenDevice() override;
  void CloseDevice() override;
};

// Little-endian store into an answer record.
void PutLe(uint8_t* at, uint64_t value, int bytes);

}  // namespace hwtest
