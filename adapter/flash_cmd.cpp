#include "adapter/flash_cmd.h"

#include <cstdarg>
#include <cstdio>

namespace flashcmd {

void StdoutSink::Append(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void Print(CFlashCmd& cmd, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  cmd.out->Append(line);
}

void ClearAdapterRecord(AdapterRecord& record) {
  record.validBios = 0;
  record.asicName[0] = '\0';
  record.flashName[0] = '\0';
  record.partNumber[0] = '\0';
  record.productName[0] = '\0';
  record.version[0] = '\0';
  record.date[0] = '\0';
  record.configFile[0] = '\0';
  record.dumpText[0] = '\0';
  record.chain.Clear();
}

CFlashCmd::CFlashCmd() = default;

CFlashCmd::~CFlashCmd() {
  if (flash) Destroy(*this);
}

void CFlashCmd::Init(CFlashCmd& cmd, flash::TextStream* source) {
  cmd.force = 1;
  cmd.forceSst = cmd.forceSt = cmd.forceAtmel = 0;
  cmd.newBios = 0;
  cmd.readChain = 0;
  cmd.adapterCount = 0;
  cmd.workLength = cmd.progress = cmd.verifyPosition = 0;
  cmd.romChecksum = 0;
  cmd.state = 0;
  cmd.makerMode = cmd.checkTrust = cmd.keepIsrSerial = cmd.keepProductionSerial = 0;
  for (AdapterRecord& record : cmd.adapters) ClearAdapterRecord(record);

  cmd.work = std::make_unique<std::uint8_t[]>(kWorkBytes);
  cmd.modifySsid = cmd.modifySvid = cmd.modifyPartNumber = cmd.modifyBootMessage = 0;
  cmd.lastWriteCount = 0;

  cmd.checkAlreadyProgrammed = cmd.checkMemSetting = cmd.checkSsid = cmd.checkPartNumber = 1;
  cmd.selectDeviceId = cmd.selectSsid = cmd.selectSvid = 0xFFFF;
  for (auto& text : cmd.selectPartNumbers) text[0] = '\0';
  cmd.selectPartNumberCount = 0;

  cmd.imageInfo.Clear();

  cmd.flash = new flash::CFlash();
  flash::CFlash::Init(*cmd.flash, source);
}

void CFlashCmd::Destroy(CFlashCmd& cmd) {
  if (cmd.flash) {
    flash::CFlash::Deinit(*cmd.flash);
    delete cmd.flash;
    cmd.flash = nullptr;
  }
  cmd.work.reset();
}

}  // namespace flashcmd
