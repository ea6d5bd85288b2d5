#pragma once
// What the dialog program's two pages share: the one adapter-operations object, the adapters'
// ROM images and checksums, the image loaded from a file and the display adapter's registers
// saved at start. One object owns all of it; Release gives everything back at once.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "adapter/flash_cmd.h"
#include "gui/restart_continuation.h"

namespace gui {

struct GuiState {
  std::unique_ptr<flashcmd::CFlashCmd> flashCmd;
  std::uint8_t selected = 0;
  // The display adapter found at start (primaryBus, primaryDevFn, pcieAdapter, the saved
  // registers); without one nothing touches 0:0.0, the host bridge.
  DisplayAdapterState display;
  std::array<std::vector<std::uint8_t>, flashcmd::kMaxAdapters> romImage;
  std::array<std::uint32_t, flashcmd::kMaxAdapters> romImageSize{};
  std::array<std::uint32_t, flashcmd::kMaxAdapters> romCrc{};
  std::vector<std::uint8_t> fileImage;
  std::uint32_t fileSize = 0;
  bool imageLoaded = false;
  char newImageText[128] = {};
  char romText[128] = {};
  bool bridgeAdapter = false;
  // A run (program, save, ID change) is under way: the pages refuse to start another.
  bool busy = false;

  // Frees the buffers and the adapter-operations object (its flash context first).
  void Release();
};

// The process's one instance.
GuiState& Gui();

}  // namespace gui
