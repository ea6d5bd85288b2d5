#pragma once
// The restart continuation as the pages call it: the Run value that starts the program again
// after a restart, the display driver's AGP fast-write setting and the restart request.
#include <string>

namespace gui {

void RemoveRunKey();
void AddRunKey();
// 1 when the driver's DisableAGPFW value was set, else 0.
int SetDisableAgpFastWrite(int value);
// Fast write of the display adapter; never on a PCI Express adapter or without one.
bool IsAgpFastWriteOn(bool pcieAdapter);
// This start continues a flash after the workaround's restart: a Run value existed at start.
bool ContinuesFromRunValue();
// Asks the system to restart (not forced); false when the request failed.
bool RequestRestart();

}  // namespace gui
