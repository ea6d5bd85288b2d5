#include <gtest/gtest.h>

#include "support/road_fixture.h"
#include "updater/batch_texts.h"
#include "updater/quillon.h"

namespace {

using namespace updater;
using namespace updater_test;

std::vector<std::string> Captions(const FakeDialogs& dialogs) {
  std::vector<std::string> out;
  for (const auto& box : dialogs.shown) out.push_back(box.caption + ": " + box.text);
  return out;
}

const char kFirstBox[] =
    "Message: The VBIOS is about to be updated.Please ensure graphics driver has been installed "
    "before clicking \"OK\".";
const char kPqBox[] =
    "PQ Mode Update: If you flash second mode,Please move the Slide to P or Q mode after "
    "updating \r\nthen tap OK button ";
const char kFlashError[] = "ERROR:  Flash Bios Error,Please Reflash!!";

class RoadRunTest : public RoadTest {};

TEST_F(RoadRunTest, ASuccessfulRunFlashesTheStampedImageAndRestarts) {
  std::string shipped = fake.files.files[Path("ABC123.rom")];
  EXPECT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(Captions(fake.dialogs),
            (std::vector<std::string>{kFirstBox, kPqBox,
                                      "Update success: The VBIOS has been updated successfull."
                                      "Please click \"OK\" to reboot your system."}));
  EXPECT_EQ(fake.console.out,
            "Please Wait,Checking If Vexa Driver Is Ready...... \n"
            "Vexa Driver Is Ready Now\n"
            "Please Wait,Tool Driver Is Installing...... \n"
            "VexaTool Driver has installed now \n\n"
            "Updating VBIOS.Please wait for roughly one minute for the process to complete.\n"
            "Note:DO NOT shutdown,reset system or terminate of this process to prevent boot "
            "failure.\n"
            " Flash BIOS is OK\n");
  EXPECT_EQ(fake.power.restarts, 1);
  EXPECT_EQ(fake.journal.back(), "restart");
  EXPECT_EQ(chip, StampedImage(shipped, kPpid));
  // Both batches ran through the system's interpreter with the texts as given, and are gone.
  ASSERT_EQ(fake.processes.runs.size(), 2u);
  EXPECT_EQ(fake.processes.runs[0].application, "C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(fake.processes.runs[0].commandLine,
            "\"cmd.exe\"/a /cC:\\Tools\\Update\\FlashToolDriver.bat");
  EXPECT_EQ(fake.processes.runs[0].batch, ToolDriverBatch(kDir));
  EXPECT_EQ(fake.processes.runs[1].batch, FlashBatch(kDir, "ABC123.rom"));
  for (const char* name : {"FlashToolDriver.bat", "ZuqFlash.bat", "VexaToolOutPut.txt",
                           "ZuqFlash.txt", "ABC123.rom.pristine"})
    EXPECT_EQ(fake.files.files.count(Path(name)), 0u) << name;
  EXPECT_NE(fake.console.debug.find("ROM Unlocked"), std::string::npos);
}

TEST_F(RoadRunTest, CancelAtTheFirstBoxDoesNothing) {
  fake.dialogs.answers["Message"] = {platform::BoxAnswer::kClosed};
  EXPECT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(fake.journal, std::vector<std::string>{"box Message"});
}

TEST_F(RoadRunTest, AnUnlistedCardIsNotTouched) {
  fake.files.files[Path("PN.txt")] = "XYZ999\r\n";
  std::string shipped = fake.files.files[Path("ABC123.rom")];
  EXPECT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(
      Captions(fake.dialogs),
      (std::vector<std::string>{kFirstBox, "Message: Your graphic card no need to update VBIOS!"}));
  EXPECT_EQ(fake.processes.runs.size(), 1u);  // the tool driver only
  EXPECT_EQ(fake.files.files[Path("ABC123.rom")], shipped);
  EXPECT_EQ(fake.power.restarts, 0);
}

TEST_F(RoadRunTest, AFailedToolInstallEndsAndKeepsItsOutput) {
  fake.processes.batches["FlashToolDriver.bat"] = [](MemFiles& files) {
    files.files[Path("VexaToolOutPut.txt")] += "devcon64 failed.\r\n";
    return std::string();
  };
  EXPECT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(Captions(fake.dialogs).back(),
            "ERROR: Fail to install VexaTool Driver!\n Press enter or close window to exit and "
            "reinstall");
  EXPECT_EQ(fake.files.files[Path("VexaToolOutPut.txt")], "devcon64 failed.\r\n");
  EXPECT_TRUE(RomLibrary().calls.empty());
}

TEST_F(RoadRunTest, FlasherOutputThatIsNoSuccess) {
  struct Case {
    const char* name;
    std::string output;
  } cases[] = {
      {"no success line", "ROM not detected\n"},
      {"short verify",
       "20000/20000h bytes programmed\n1FFF0/20000h bytes verified\n"
       "\nRestart System To Complete VBIOS Update.\n"},
      {"program error", "\n   ERROR: 0FL01\n\nRestart System To Complete VBIOS Update.\n"},
      {"text behind a NUL", std::string("ROM \0", 5) + GoodProgramOutput()},
  };
  for (const auto& c : cases) {
    SetUp();
    fake.dialogs.shown.clear();
    fake.power.restarts = 0;
    fake.files.files.erase(Path("ZuqFlash.txt"));
    SetFlasher(c.output, false);
    EXPECT_EQ(Quillon(fake.host).Run(), 0) << c.name;
    EXPECT_EQ(Captions(fake.dialogs).back(), kFlashError) << c.name;
    EXPECT_EQ(fake.power.restarts, 0) << c.name;
    EXPECT_EQ(fake.files.files[Path("ZuqFlash.txt")], c.output) << c.name;
  }
}

TEST_F(RoadRunTest, OnlyThisRunsOutputCounts) {
  // An old success text in the output file doesn't make a run that didn't flash a success.
  fake.files.files[Path("ZuqFlash.txt")] = GoodProgramOutput();
  fake.files.files[Path("VexaToolOutPut.txt")] = "Drivers updated successfully\r\n";
  SetFlasher("ROM not detected\n", false);
  EXPECT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(Captions(fake.dialogs).back(), kFlashError);
  EXPECT_EQ(fake.power.restarts, 0);

  // A real success behind more than 4,095 bytes of older output is found.
  fake.dialogs.shown.clear();
  fake.files.files[Path("ZuqFlash.txt")] = std::string(6000, '.') + "\n";
  SetFlasher(GoodProgramOutput(), true);
  EXPECT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(fake.power.restarts, 1);
  EXPECT_EQ(fake.files.files.count(Path("ZuqFlash.txt")), 0u);
}

TEST_F(RoadRunTest, AnOutputFileHeldOpenIsRetriedAfterPauses) {
  fake.files.locked[Path("ZuqFlash.txt")] = 3;
  EXPECT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(fake.power.restarts, 1);
  fake.files.locked[Path("VexaToolOutPut.txt")] = 4;
  uint64_t before = fake.clock.nowMs;
  fake.console.debug.clear();
  EXPECT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(fake.power.restarts, 1);
  size_t fails = 0;
  const std::string kFail = "ReadFromFile() = Open Fail\n";
  for (size_t at = fake.console.debug.find(kFail); at != std::string::npos;
       at = fake.console.debug.find(kFail, at + 1))
    ++fails;
  EXPECT_EQ(fails, 4u);
  EXPECT_GE(fake.clock.nowMs - before, 300u);
}

TEST_F(RoadRunTest, UnsafeTextNeverReachesABatch) {
  struct Case {
    std::string moduleFileName;
    std::string partNumber;  // as the record holds it and "PN.txt" lists it
    std::string lastBox;
    size_t runs;
    std::string lost = "";  // characters the system's code page lacks
    bool readsAlike = true;
  } cases[] = {
      {"C:\\Tools\\Update\\Quillon.exe", "A&calc", kFlashError, 1},
      {"C:\\Tools\\Update\\Quillon.exe", "..\\..\\x", kFlashError, 1},
      {"C:\\To&ols\\Quillon.exe", "ABC123",
       "ERROR: Fail to install VexaTool Driver!\n Press enter or close window to exit and "
       "reinstall",
       0},
      {"\\\\server\\share\\Quillon.exe", "ABC123",
       "ERROR: Fail to install VexaTool Driver!\n Press enter or close window to exit and "
       "reinstall",
       0},
      // A folder name the batch file cannot hold, or that the interpreter reads as another one.
      {"C:\\J\xFCrgen\\Quillon.exe", "ABC123",
       "ERROR: Fail to install VexaTool Driver!\n Press enter or close window to exit and "
       "reinstall",
       0, "\xFC"},
      {"C:\\J\xFCrgen\\Quillon.exe", "ABC123",
       "ERROR: Fail to install VexaTool Driver!\n Press enter or close window to exit and "
       "reinstall",
       0, "", false},
  };
  for (const auto& c : cases) {
    SetUp();
    fake.dialogs.shown.clear();
    fake.processes.runs.clear();
    fake.processes.moduleFileName = c.moduleFileName;
    fake.text.lost = c.lost;
    fake.text.readsAlike = c.readsAlike;
    std::string dir = DirectoryOfPath(c.moduleFileName);
    fake.modules.libraries[dir + "Parvane.dll"] = RomLibrarySymbols();
    fake.files.files[dir + "PN.txt"] = c.partNumber + "\r\n";
    RomLibrary().infoRecord = InfoRecordWithPartNumber(c.partNumber);
    auto before = fake.files.files;
    EXPECT_EQ(Quillon(fake.host).Run(), 0) << c.partNumber;
    EXPECT_EQ(Captions(fake.dialogs).back(), c.lastBox) << c.moduleFileName;
    EXPECT_EQ(fake.processes.runs.size(), c.runs) << c.moduleFileName;
    EXPECT_EQ(fake.files.files.count(dir + "ZuqFlash.bat"), 0u);
    EXPECT_EQ(fake.power.restarts, 0);
  }
}

}  // namespace
