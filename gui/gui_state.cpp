#include "gui/gui_state.h"

namespace gui {

void GuiState::Release() {
  fileImage = {};
  for (auto& image : romImage) image = {};
  if (flashCmd) flashcmd::CFlashCmd::Destroy(*flashCmd);
  flashCmd.reset();
}

GuiState& Gui() {
  static GuiState state;
  return state;
}

}  // namespace gui
