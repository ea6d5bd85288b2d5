/*
 * Passes both command-set calls to a gui::FlashCommandSet, but makes Run wait up to 10 seconds for
 * ProgressSeen, which another thread calls.
 */
#include "gated_command_set.h"

#include <windows.h>

#include <cstring>

#include "gui/flash_command_set.h"

namespace harness {
namespace {

// Manual-reset and initially unset: once signalled it stays signalled, so a Run that starts after
// ProgressSeen does not wait.
HANDLE progressSeen = CreateEventA(nullptr, TRUE, FALSE, nullptr);

class Gated final : public gui::CommandSet {
 public:
  bool LoadPackage(flashcmd::CommandContext& ctx) override { return real_.LoadPackage(ctx); }
  int Run(flashcmd::CommandContext& ctx, int argc, char** argv) override {
    // "quiet" shows no progress window, so there is nothing to wait for.
    if (std::strstr(GetCommandLineA(), "quiet") == nullptr)
      WaitForSingleObject(progressSeen, 10000);
    return real_.Run(ctx, argc, argv);
  }

 private:
  gui::FlashCommandSet real_;
};

}  // namespace

gui::CommandSet& GatedCommandSet() {
  static Gated set;
  return set;
}

void ProgressSeen() {
  SetEvent(progressSeen);
}

}  // namespace harness
