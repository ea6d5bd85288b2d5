#pragma once
// Texts by number from a module's string table.
#include <windows.h>

#include <cstddef>
#include <string>

namespace ui {

constexpr size_t kTextBytes = 256;  // a text holds at most 255 characters

// Copies string id into buffer (size bytes, at least 1): a longer text is cut and stays
// terminated; a missing id gives "". Returns the characters copied.
size_t LoadTextInto(HINSTANCE module, UINT id, char* buffer, size_t size);
std::string LoadText(HINSTANCE module, UINT id, size_t size = kTextBytes);

}  // namespace ui
