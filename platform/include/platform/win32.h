#pragma once
// The platform services over the Windows API (Windows builds only).
#include <string>

#include "platform/services.h"

namespace platform::win32 {

// The process-wide Windows implementations of every service.
Services SystemServices();
// Installs SystemServices() as the current set; returns the previous one.
Services InstallServices();

// UTF-8 <-> UTF-16 as the system's wide-character calls want them. Invalid input sequences
// become U+FFFD.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

}  // namespace platform::win32
