#pragma once
// The scenario's journal: one line per platform effect or driver observation, in a file the
// test script reads after the process has ended.
#include <string>

#include "platform/desktop.h"

namespace harness {

void OpenJournal(const std::string& path);
void Journal(const std::string& line);

// The system's desktop calls, each also written to the journal.
platform::Desktop& JournalledDesktop(platform::Desktop& real);

}  // namespace harness
