#pragma once
// The dialog program's texts by number, from the satellite library that start-up loaded.
#include <windows.h>

#include <string>

namespace gui {

void SetResourceModule(HINSTANCE module);
HINSTANCE ResourceModule();
// String id of the satellite library ("" when it lacks the id), at most 255 characters.
std::string Text(UINT id);

}  // namespace gui
