#include "support/recording_transport.h"

namespace hwtest {

bool RecordingTransport::OpenDevice() {
  ++opens;
  isOpen = openSucceeds;
  return openSucceeds;
}

void RecordingTransport::CloseDevice() {
  ++closes;
  isOpen = false;
}

bool RecordingTransport::Control(uint32_t code, uint8_t* buffer, uint32_t length) {
  sent.push_back({code, std::vector<uint8_t>(buffer, buffer + length)});
  if (!isOpen) return false;
  return answer ? answer(code, buffer, length) : true;
}

void PutLe(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

}  // namespace hwtest
