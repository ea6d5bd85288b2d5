#pragma once
// The display driver's private escape, as the restart continuation asks it for its registry
// key. A minimal interface of its own: the pages bind it to the platform's escape service.
#include <cstdint>
#include <vector>

namespace gui {

class DisplayDriverEscape {
 public:
  virtual ~DisplayDriverEscape() = default;
  // Takes the screen's device context, sends escape with input to the display driver
  // (ExtEscape; output.size() is the output length, its bytes as the caller prepared them),
  // releases the context on every path, and returns the escape's result as ExtEscape gives
  // it (0 also when the driver does not implement the escape; -1 when no context was taken).
  virtual int32_t Escape(uint32_t escape, const std::vector<uint8_t>& input,
                         std::vector<uint8_t>& output) = 0;
};

}  // namespace gui
