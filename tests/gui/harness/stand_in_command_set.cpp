#include "stand_in_command_set.h"

#include <windows.h>

#include <cstring>

#include "hwaccess/hwaccess.h"

namespace harness {
namespace {

HANDLE progressSeen = CreateEventA(nullptr, TRUE, FALSE, nullptr);

class StandIn final : public gui::CommandSet {
 public:
  bool LoadPackage(flashcmd::CommandContext&) override { return false; }
  int Run(flashcmd::CommandContext& ctx, int argc, char** argv) override {
    if (std::strstr(GetCommandLineA(), "quiet") == nullptr)
      WaitForSingleObject(progressSeen, 10000);
    if (argc >= 2 && std::strcmp(argv[1], "-i") == 0) {
      int found = 0;
      for (int bus = 0; bus < 8; ++bus) {
        uint16_t vendor = 0, device = 0;
        PciConfigReadWord(uint8_t(bus), 0, 0, &vendor);
        PciConfigReadWord(uint8_t(bus), 0, 2, &device);
        if (vendor != 0x1002) continue;
        flashcmd::LogPrintf(ctx, nullptr, "adapter %d: bus %d device %04X\n", found++, bus, device);
      }
      return 0;
    }
    flashcmd::LogPrintf(ctx, nullptr, "ERROR: %s failed\n", argc >= 2 ? argv[1] : "");
    return 1;
  }
};

}  // namespace

gui::CommandSet& StandInCommandSet() {
  static StandIn set;
  return set;
}

void ProgressSeen() {
  SetEvent(progressSeen);
}

}  // namespace harness
