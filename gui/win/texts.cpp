#include "gui/win/texts.h"

#include "gui/win/framework/strings.h"

namespace gui {
namespace {
HINSTANCE resourceModule = nullptr;
}

void SetResourceModule(HINSTANCE module) {
  resourceModule = module;
}
HINSTANCE ResourceModule() {
  return resourceModule;
}
std::string Text(UINT id) {
  return ui::LoadText(resourceModule, id);
}

}  // namespace gui
