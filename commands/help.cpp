// The help screen of "-h" and "-?" and the console banner. Both go to standard output only.
#include <cstdio>

#include "adapter/flash_cmd.h"
#include "commands/package.h"
#include "commands/table.h"
#include "platform/process_facts.h"

namespace flashcmd {
namespace {

constexpr const char* kProgramNameRow = "programname";
constexpr const char* kNextPageRow = "nextpage";

// 101 rows; the two marker rows stand for the program name and a page break.
constexpr const char* kHelpRows[] = {
    "-h, -?, /h, /?          Help (this screen)\n",
    "\nFormat: ",
    kProgramNameRow,
    " [command] [parameter1] [parameter2] [parameter3] <option/s>\n",
    "[command]:\n",
    "-i [Num]                Display information of Vexa adapters in the system.\n",
    "                        Display information of adapter [Num] if specified.\n",
    "-ai [Num]               Display advanced information of Vexa adapters on system.\n",
    "                        Display advanced information of adapter [Num]\n",
    "                        if specified.\n",
    "-biosfileinfo <File>    Displays the Bios info in file <file>\n",
    "-p <Num> <File>         Write BIOS image in file <File> to flash ROM in Adapter\n",
    "                        <Num>.\n",
    "-pa [-padevid=] <File>  Write BIOS image <File> to all appropriate adapters.\n",
    "                        Use with -padevid or -passid or -pasvid or -pavbpn or -fp.\n",
    "                        Command example:\n",
    "                        command = -pa -padevid=0xXXXX a123.bin \n",
    "-s <Num> <File> [Size]  Save BIOS image from adapter <Num> to file <File>.\n",
    // [Size] counts bytes, as a hexadecimal number (the usage line says so too).
    "                        Only the first [Size] bytes (hexadecimal) of ROM\n",
    "                        content is saved if [Size] is specified.\n",
    "-cf <File> [Sum]        Calculate 16-bit checksum for file <File>.\n",
    "                        Checksum for the file is compared to [Sum] which is\n",
    "                        the expected checksum \n",
    "-cb <Num> [Sum]         Calculate 16-bit BIOS image checksum for adapter <Num>.\n",
    "                        Checksum for the BIOS image is compared to [Sum] which is\n",
    "                        the expected checksum \n",
    kNextPageRow,
    "-cr <Num> [Size] [Sum]  Calculate 16-bit ROM checksum for adapter <Num> and\n",
    "                        compare it to the [Sum] specified.  This command is\n",
    "                        the same as -cb if [Size] is specified.\n",
    "-t <Num>                Test ROM access of adapter <Num>\n",
    "-v <Num> <File>         Compare ROM content of adapter <Num> to <File>\n",
    "-mi <Num> [ID]          Modify SSID & SVID in BIOS image of adapter <Num> to\n",
    "                        <ID>.  SSID & SVID in BIOS image of adapter <Num> is\n",
    "                        displayed if [ID] is not specified.\n",
    "-mb <Num> <File>        Modify SSID, SVID, BIOS Pin Number, & Boot Message in\n",
    "                        BIOS image of adapter <Num> to values in <filename>.\n",
    "                        Input file example:\n",
    "                           ssid = 715B\n",
    "                           svid = 1002\n",
    "                           biospn = \"113-xxxxxx-xx\"\n",
    "                           bootmsg = \"Vexa graphic board\"\n",
    "-pak <File>             Package an executable for BIOS update according to\n",
    "                        the commands in <File>.\n",
    "                        Config file example:\n",
    "                           outfile = update.exe\n",
    "                           banner = \"Update v1.0\"\n",
    "                           infile = a123.bin\n",
    "                           command = -pa -padevid=715B infile\n",
    "-isr <Num> <Build Number> <Board Number>  Set ISR number based on the given\n",
    "                                          build and board number\n",
    "                                          if not specified, print out ISR Number\n",
    "-prod <Num> <12 digit serial number>      Set PROD number based\n",
    "                                          on the given serial number\n",
    "                                          if not specified, print out SN Number\n",
    "-checkprodsn <Num> <12 Digit Serial Number>  Comparing the Prod SN based on \n",
    "                                             existing prod sn saved in ROM \n",
    "\n",
    kNextPageRow,
    "<option/s>:\n",
    "-fa             Force flashing bypassing already-programmed check.\n",
    "-fp             Force flashing bypassing BIOS P/N check.\n",
    "-sst            Use SST25VFxxx flashing algorithm regardless of ROMID straps.\n",
    "-st             Use ST M25Pxx flashing algorithm regardless of ROMID straps.\n",
    "-atmel          Use AT25Fxxx flashing algorithm regardless of ROMID straps.\n",
    "-keepisrsn      keep the ISR Number on the adapter when flashing a new VBIOS\n",
    "-keepprodsn     keep the Prod SN on the adapter when flashing a new VBIOS\n",
    "\n",
    kNextPageRow,
    "-siireset       Specifies the GPIO Pin to be used as the Reset when updating\n",
    "                SiI1930 microcontroller firmware\n",
    "                Input example:\n",
    "                   -siireset=7 <No Spaces>\n",
    "-siiuprog       Specifies the GPIO Pin to be used as the uprog when updating\n",
    "                SiI1930 microcontroller firmware\n",
    "                Input example:\n",
    "                   -siiuprog=14 <No Spaces>\n",
    "-scansii        Overrides normal adapter detection to enable detecting SSI\n",
    "                roms with/without TPI firmware\n",
    "-log            Logs output to romforge.log, overrides existing file\n",
    "-logappend      Logs and appends output to romforge.log\n",
    "-ddc            Enable DDC support\n",
    "-padevid=<ID>   Use with -pa command to update adapters of specific device ID.\n",
    "-passid=<ID>    Use with -pa command to update adapters of specific SSID.\n",
    "-pasvid=<ID>    Use with -pa command to update adapters of specific SVID.\n",
    "-pavbpn=<VBPN>  Use with -pa command to update adapters of specific VBIOS PN.\n",
    kNextPageRow,
    "-excl_memtrain_dtable     When flashing on new VBIOS, a pre-determined memory\n",
    "                           training data table in the old VBIOS will not be\n",
    "                          overwritten.\n",
    "-isr <adapter num> [build num] [board num]     If build number and board number\n",
    "                                               are specified, sets the ISR Number\n",
    "                                               value in specified adapter.\n",
    "                                               If only adapter is specified, the current\n",
    "                                               ISR Number is displayed\n",
    "-checkpn <adapter num> <filename>              Checks PN of the current product\n",
    "                                               and compares it to external file\n",
    "-rsa <filename>                                Verify VBIOS immage file RSA signature\n",
    "*<Num> = adapter number, <File> = filename\n",
    "*[Size] = data block size in bytes, as a hexadecimal number\n",
    "*Use command -i to see the adapter numbers in the system.\n",
    nullptr,
};
static_assert(sizeof kHelpRows / sizeof kHelpRows[0] == 102, "101 rows and the end entry");

}  // namespace

int CmdHelp(CommandContext& ctx, int, char**, const CommandTableRow*) {
  PrintBanner(ctx);
  if (ctx.packaged) return kResultOk;
  // Every page break is printed; it waits for a key only when someone can press one: a batch
  // or a pipe must never hang on it, and gets the pages that follow at once.
  const bool interactive = platform::StdinIsConsole() && platform::StdoutIsConsole();
  for (const char* const* row = kHelpRows; *row; ++row) {
    if (*row == kProgramNameRow) {
      std::fputs(kProgramName, stdout);
    } else if (*row == kNextPageRow) {
      std::fputs("press any key to continue", stdout);
      std::fflush(stdout);
      if (interactive) std::getchar();
      std::fputs("\n", stdout);
    } else {
      std::fputs(*row, stdout);
    }
    std::fflush(stdout);
  }
  return kResultOk;
}

}  // namespace flashcmd
