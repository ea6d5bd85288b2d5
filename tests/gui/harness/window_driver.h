#pragma once
// Finding and driving the program's windows from a second thread: polling with time-outs,
// texts by WM_GETTEXT, clicks and keys by posted messages only (a sent message into a window
// that is entering a modal loop would block the driver).
#include <windows.h>

#include <string>

namespace harness {

constexpr DWORD kTimeoutMs = 15000;

// A visible top-level window of this process with the class and caption ("" = any).
HWND WaitForTopLevel(const char* className, const char* caption, DWORD timeoutMs = kTimeoutMs);
bool WaitUntilGone(HWND window, DWORD timeoutMs = kTimeoutMs);
bool WaitUntilHidden(HWND window, DWORD timeoutMs = kTimeoutMs);
// The first descendant with the class ("" = any) and control id (-1 = any).
HWND FindChild(HWND parent, const char* className, int id);
std::string Text(HWND window);
void PostClick(HWND button);
void PostCommand(HWND dialog, int id);
// Class, id, text, visible and enabled of the window and every descendant, indented.
std::string WindowTree(HWND window);
// The window's own device context into a 24-bit BMP file.
bool SaveScreenshot(HWND window, const std::string& path);
// Pixels of the window's client area, as its window was last drawn, that are dark enough to be
// text (no message is sent: the window's thread may be busy).
int DarkPixels(HWND window);

}  // namespace harness
