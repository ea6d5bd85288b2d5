// The simulated display: screen, display devices, the screen device contexts (each one handed
// out must come back once) and the driver's private escape answered from the script.
#include <cstdio>
#include <cstring>

#include "sim/desktop/desktop_models.h"

namespace sim {

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

namespace {

uint32_t Dword(const void* data, size_t offset) {
  uint8_t b[4];
  std::memcpy(b, static_cast<const uint8_t*>(data) + offset, 4);
  return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

int SimDisplay::ScreenWidth() {
  journal_.Write("screen-width " + std::to_string(width));
  return width;
}

int SimDisplay::ScreenHeight() {
  journal_.Write("screen-height " + std::to_string(height));
  return height;
}

bool SimDisplay::EnumDisplayDevice(uint32_t index, platform::DisplayDeviceRecord* device) {
  if (index >= devices.size()) {
    journal_.Write("display-device " + std::to_string(index) + " none");
    return false;
  }
  *device = devices[index];
  journal_.Write("display-device " + std::to_string(index) + " name=\"" + device->name +
                 "\" string=\"" + device->text + "\" flags=" + Hex(device->stateFlags));
  return true;
}

platform::DeviceContext SimDisplay::GetScreenDc() {
  std::lock_guard<std::mutex> hold(lock_);
  const uintptr_t dc = nextDc_;
  nextDc_ += 0x10;
  held_.insert(dc);
  journal_.Write("get-dc " + Hex(dc) + " held=" + std::to_string(held_.size()));
  return reinterpret_cast<platform::DeviceContext>(dc);
}

bool SimDisplay::ReleaseScreenDc(platform::DeviceContext dc) {
  std::lock_guard<std::mutex> hold(lock_);
  const uintptr_t h = reinterpret_cast<uintptr_t>(dc);
  if (held_.erase(h) == 0) {
    journal_.Write("release-dc " + Hex(h) + " refused: not held");
    return false;
  }
  journal_.Write("release-dc " + Hex(h) + " held=" + std::to_string(held_.size()));
  return true;
}

size_t SimDisplay::HeldDcs() const {
  std::lock_guard<std::mutex> hold(lock_);
  return held_.size();
}

int SimDisplay::ExtEscape(platform::DeviceContext dc, int escape, const void* in, uint32_t inSize,
                          void* out, uint32_t outSize) {
  std::string line = "escape " + Hex(uint32_t(escape));
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (held_.count(reinterpret_cast<uintptr_t>(dc)) == 0) {
      journal_.Write(line + " refused: device context not held");
      return -1;
    }
  }
  // What the driver does not implement the system answers with 0 and nothing written.
  if (escape != platform::kDriverEscape || !driverEscape) {
    journal_.Write(line + " not implemented -> 0");
    return 0;
  }
  // The driver reads a 16-byte record that starts with its own size.
  if (in == nullptr || inSize < 16 || Dword(in, 0) != 16) {
    journal_.Write(line + " refused: input record (" + std::to_string(inSize) + " bytes)");
    return -1;
  }
  const uint32_t query = Dword(in, 4);
  line +=
      " query=" + Hex(query) + " in=" + std::to_string(inSize) + " out=" + std::to_string(outSize);
  auto it = queries.find(query);
  if (it == queries.end()) {
    journal_.Write(line + " unknown query -> " + std::to_string(unknownQueryResult));
    return unknownQueryResult;
  }
  const EscapeAnswer& answer = it->second;
  // The caller names its output size in the output's first dword, and the answer must fit.
  if (out == nullptr || outSize < answer.output.size() || outSize < 4 || Dword(out, 0) != outSize) {
    journal_.Write(line + " refused: output buffer -> -1");
    return -1;
  }
  // The size field stays as the caller set it.
  if (answer.output.size() > 4)
    std::memcpy(static_cast<uint8_t*>(out) + 4, answer.output.data() + 4, answer.output.size() - 4);
  journal_.Write(line + " -> " + std::to_string(answer.result));
  return answer.result;
}

std::optional<uint64_t> SimDisplay::DirectDrawFreeVideoMemory() {
  if (directDrawFails) {
    journal_.Write("direct-draw failed");
    return std::nullopt;
  }
  if (!directDrawFree) {
    journal_.Write("direct-draw not available");
    return std::nullopt;
  }
  journal_.Write("direct-draw free-video-memory=" + std::to_string(*directDrawFree));
  return directDrawFree;
}

}  // namespace sim
