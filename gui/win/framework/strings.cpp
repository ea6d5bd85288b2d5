#include "gui/win/framework/strings.h"

#include <cstring>

namespace ui {

size_t LoadTextInto(HINSTANCE module, UINT id, char* buffer, size_t size) {
  if (size == 0) return 0;
  buffer[0] = 0;
  if (module == nullptr) return 0;
  // A zero length asks for a read-only pointer to the text itself, so nothing is written past
  // the caller's buffer whatever the text's length.
  const wchar_t* text = nullptr;
  int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) return 0;
  char converted[4 * kTextBytes];
  int bytes =
      WideCharToMultiByte(CP_ACP, 0, text, length < int(kTextBytes) ? length : int(kTextBytes),
                          converted, sizeof converted, nullptr, nullptr);
  if (bytes < 0) bytes = 0;
  size_t n = size_t(bytes) < size - 1 ? size_t(bytes) : size - 1;
  std::memcpy(buffer, converted, n);
  buffer[n] = 0;
  return n;
}

std::string LoadText(HINSTANCE module, UINT id, size_t size) {
  std::string buffer(size, '\0');
  buffer.resize(LoadTextInto(module, id, buffer.data(), size));
  return buffer;
}

}  // namespace ui
