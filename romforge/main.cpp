// romforge: the command-line flasher. It runs one command line (or the stored command lines of
// its own command package) through the command layer and exits with the command set's code.
//
// Built three ways: on Windows with the system's driver and services (the shipped program); on
// Windows for tests and on Linux on a simulated PC (ROMFORGE_SIMULATED_PC), which on Linux is a
// demo machine in the user's state directory unless ROMFORGE_MACHINE names a machine file.
#include <cstdio>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "commands/package.h"
#include "commands/table.h"
#include "hwaccess/hwaccess.h"
#include "platform/process_facts.h"

#if ROMFORGE_SIMULATED_PC
#include "romforge/demo_machine.h"
#else
#include "platform/win32.h"
#endif

int main(int argc, char** argv) {
#if ROMFORGE_SIMULATED_PC
  std::string error;
  romforge::SimulatedPc pc = romforge::LoadSimulatedPc(error, ROMFORGE_DEMO_MACHINE);
  if (!pc.machine) {
    std::fprintf(stderr, "romforge: no simulated PC: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "romforge: running on a simulated PC described by %s\n",
               pc.description.string().c_str());
  // A program run never reads the machine's bus journal; keeping a whole flash in it costs
  // seconds per run on heaps that walk their free lists (wine's).
  pc.machine->Log().SetEnabled(false);
  platform::ScopedServices services(pc.machine->Services());
#else
  platform::win32::InstallServices();
#endif

  if (!OpenHardwareAccess()) {
    if (HardwareAccessHeldElsewhere())
      std::fprintf(stderr, "romforge: %s\n", HardwareAccessHeldElsewhereText());
    else
      std::fputs("cannot load driver\n", stdout);
    return 1;
  }

  flashcmd::CommandContext ctx;
  ctx.programPath = platform::ProgramFilePath();
  flashcmd::LoadPackage(ctx);
  flashcmd::CFlashCmd cmd;
  flashcmd::CFlashCmd::Init(cmd);

  // Word 0 is the program file, whatever the command line called it.
  std::vector<char*> words(argv, argv + argc);
  if (words.empty()) words.push_back(nullptr);
  words[0] = ctx.programPath.data();
  const int result =
      flashcmd::RunCommandLine(ctx, static_cast<int>(words.size()), words.data(), cmd);

  flashcmd::CFlashCmd::Destroy(cmd);
  flashcmd::FreeCommandContext(&ctx);
  CloseHardwareAccess();
#if ROMFORGE_SIMULATED_PC
  // What the run programmed lives in the chips' files: one that could not be written back is
  // lost, whatever the command reported.
  const std::vector<std::filesystem::path> lost = pc.machine->Flush();
  for (const std::filesystem::path& file : lost)
    std::fprintf(stderr, "romforge: cannot write back %s; it keeps what it held before this run\n",
                 file.string().c_str());
  if (!lost.empty()) return 1;
#endif
  // An invalid package returns 26 unmapped; the process reports it as any other failure.
  return result >= 0 && result <= 3 ? result : flashcmd::MapExitCode(result);
}
