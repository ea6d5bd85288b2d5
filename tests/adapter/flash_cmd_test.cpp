// Several adapter-operations objects in one process: each reaches the boards through the shared
// back-ends whichever was created first, and releasing one leaves the others working.
#include "adapter/flash_cmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/board_pc.h"
#include "support/image_builder.h"
#include "support/program_drive.h"

namespace {

using cmdtest::BoardPc;
using cmdtest::Drive;
using cmdtest::SpiGpu;
using flashcmd::CFlashCmd;
using imagetest::Bytes;

Bytes Image(const char* version) {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  imagetest::OldTexts texts;
  texts.version = std::string("VER") + version;
  imagetest::AddOldTexts(layout, texts);
  return imagetest::BuildLegacyImage(layout);
}

// Programs `version` through `cmd` and checks that a scan through `reader` reads it back.
void ProgramAndScan(BoardPc& pc, CFlashCmd& cmd, CFlashCmd& reader, const char* version) {
  Bytes image = Image(version);
  ASSERT_EQ(Drive(cmd, image), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), pc.Chip().Contents().begin()));
  ASSERT_EQ(flashcmd::ScanAdapters(reader, 1, false, true), 1);
  EXPECT_EQ(reader.adapters[0].testResult, 0);
  EXPECT_STREQ(reader.adapters[0].version, version);
}

TEST(CFlashCmdObjects, EachOfSeveralWorksAndOutlivesTheOthers) {
  BoardPc pc("[" + SpiGpu("0x6810", "W25X10", "base") + "]");
  cmdtest::CaptureSink sink;
  CFlashCmd& fixture = pc.Cmd();
  CFlashCmd later, last;
  CFlashCmd::Init(later);
  CFlashCmd::Init(last);
  later.out = last.out = &sink;

  ProgramAndScan(pc, later, fixture, "010.060.000.001");
  ProgramAndScan(pc, fixture, last, "010.060.000.002");
  ProgramAndScan(pc, last, later, "010.060.000.003");
  // The object created before the others goes first; the later ones keep working.
  CFlashCmd::Destroy(fixture);
  ProgramAndScan(pc, later, last, "010.060.000.004");
  CFlashCmd::Destroy(later);
  ProgramAndScan(pc, last, last, "010.060.000.005");
  std::uint8_t status = 0;
  EXPECT_EQ(flashcmd::ReadRomStatus(last, 0, status), 0);
  CFlashCmd::Destroy(last);
  // The fixture's own release finds nothing left to do.
  CFlashCmd::Init(fixture);
  fixture.out = &sink;
  ProgramAndScan(pc, fixture, fixture, "010.060.000.006");
}

}  // namespace
