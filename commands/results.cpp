#include "commands/table.h"

namespace flashcmd {

int MapExitCode(int code) {
  switch (code) {
    case 0:
      return 0;
    case 3:
      return 3;
    case 4:
      return 2;
    default:
      return 1;
  }
}

int ReportResult(CommandContext& ctx, std::FILE* log, int code) {
  switch (code) {
    case 2:
      LogPrintf(ctx, log, "Adapter not found\n");
      break;
    case 3:
      LogPrintf(ctx, log, "Flash not detected\n");
      break;
    case 4:
      LogPrintf(ctx, log, "Flash already programmed\n");
      break;
    case 10:
      LogPrintf(ctx, log, "Failed to read ROM\n");
      break;
    case 35:
      LogPrintf(ctx, log, "Cannot Program with input vbios image file\n");
      break;
    default:
      break;
  }
  return MapExitCode(code);
}

// Accumulating into the byte itself would let "256" select adapter 0: the value is checked
// before it is stored, and an empty word selects nothing.
bool ParseAdapterNumber(const char* text, std::uint8_t* number) {
  *number = 0;
  if (!text || !*text) return false;
  unsigned value = 0;
  int digits = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || ++digits > 3) return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  if (value > 255) return false;
  *number = static_cast<std::uint8_t>(value);
  return true;
}

}  // namespace flashcmd
