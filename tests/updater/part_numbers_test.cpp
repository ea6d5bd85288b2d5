#include <gtest/gtest.h>

#include "support/road_fixture.h"
#include "updater/quillon.h"

namespace {

using namespace updater;
using namespace updater_test;

std::vector<std::string> Entries(const std::array<std::string, kPartNumberEntries>& list) {
  std::vector<std::string> out(list.begin(), list.end());
  while (out.size() > 1 && out.back().empty()) out.pop_back();
  return out;
}

TEST(PartNumberList, LinesAsTheListLoaderStoresThem) {
  std::string line60(60, 'L');
  struct Case {
    std::string file;
    std::vector<std::string> entries;  // from entry 0, trailing empty entries dropped
  } cases[] = {
      {"ABC123\r\nDEF456\r\n", {"", "ABC123", "DEF456"}},
      {"ABC123\nDEF456", {"", "ABC123", "DEF456"}},
      {"", {""}},
      {"\xEF\xBB\xBF"
       "ABC123\r\n",
       {"", "ABC123"}},
      {"A\r\n\r\nB\n", {"", "A", "", "B"}},
      {"ABC 1\r\n", {"", "ABC 1"}},
      {"X\n" + line60 + "\nNEVER\n", {"", "X", std::string(49, 'L')}},
      {std::string(49, 'M') + "\nNEXT", {"", std::string(49, 'M'), "NEXT"}},
      {"A\rB\r\n", {"", "A\rB"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Entries(ParsePartNumberList(c.file)), c.entries) << c.file;
}

TEST(PartNumberList, OnlyNinetyNineLinesAreRead) {
  std::string file;
  for (int i = 1; i <= 150; ++i) file += "PN" + std::to_string(i) + "\r\n";
  auto list = ParsePartNumberList(file);
  EXPECT_EQ(list[0], "");
  EXPECT_EQ(list[1], "PN1");
  EXPECT_EQ(list[99], "PN99");
}

class ListedTest : public RoadTest {};

TEST_F(ListedTest, MatchIsExactAndCaseSensitive) {
  struct Case {
    std::string pnTxt;
    std::string infoText;
    bool listed;
  } cases[] = {
      {"ABC123\r\nDEF456\r\n", "DEF456", true},
      {"ABC123\r\nDEF456\r\n", "def456", false},
      {"DEF456 \r\n", "DEF456", false},
      {"", "DEF456", false},
      {"ABC123\r\n\r\n", "", false},
      {"\xEF\xBB\xBF"
       "DEF456\r\n",
       "DEF456", true},
  };
  for (const auto& c : cases) {
    fake.files.files[Path("PN.txt")] = c.pnTxt;
    RomLibrary().infoRecord = InfoRecordWithPartNumber(c.infoText);
    Quillon quillon(fake.host);
    quillon.LoadPartNumberList();
    quillon.LoadRomAccessLibrary();
    quillon.ReadCardPartNumber();
    EXPECT_EQ(quillon.IsPartNumberListed(), c.listed) << c.pnTxt << " / " << c.infoText;
  }
}

TEST_F(ListedTest, AMissingOrUnreadableListLeavesItEmpty) {
  fake.files.files.erase(Path("PN.txt"));
  Quillon missing(fake.host);
  missing.LoadPartNumberList();
  EXPECT_EQ(Entries(missing.PartNumberList()), std::vector<std::string>{""});
}

TEST(Stamp, PpidsThatFitBelowThe128KMarkAndArePrintable) {
  struct Case {
    std::string ppid;
    bool stampable;
  } cases[] = {
      {"P", true},
      {"P" + std::string(60, 'x'), true},
      {"P" + std::string(61, 'x'), false},
      {"P12\t3", false},
      {"P12\xFF", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsStampablePpid(c.ppid), c.stampable) << c.ppid;
}

TEST(Stamp, BytesAtThePpidPlaceAndNothingElse) {
  std::string image = ImageOfSize(0x20000);
  std::string ppid = "P" + std::string(19, 'q');
  std::string stamped = StampedImage(image, ppid);
  ASSERT_EQ(stamped.size(), image.size());
  EXPECT_EQ(stamped.substr(0x1FFC0, 23), ppid + std::string("\r\n\0", 3));
  EXPECT_EQ(stamped.substr(0, 0x1FFC0), image.substr(0, 0x1FFC0));
  EXPECT_EQ(stamped.substr(0x1FFC0 + 23), image.substr(0x1FFC0 + 23));
  // A file of exactly the minimum size grows by the stamp.
  EXPECT_EQ(StampedImage(ImageOfSize(0x1FFC0), ppid).size(), size_t(0x1FFC0 + 23));
}

class StampRoadTest : public RoadTest {
 protected:
  // The road up to the stamp, with the card's PPID.
  Quillon& Prepared() {
    quillon = std::make_unique<Quillon>(fake.host);
    quillon->LoadRomAccessLibrary();
    quillon->ReadPpidFromCardRom();
    quillon->ReadCardPartNumber();
    quillon->MakeRomFileName();
    return *quillon;
  }
  std::unique_ptr<Quillon> quillon;
};

TEST_F(StampRoadTest, TooSmallTooLargeOrMissingImageEndsWithTheBox) {
  // Larger than any image the flasher takes: it is never read in whole.
  for (std::optional<size_t> size :
       {std::optional<size_t>(0x1FFBF), std::optional<size_t>(), std::optional<size_t>(0x100001)}) {
    fake.dialogs.shown.clear();
    if (size)
      fake.files.files[Path("ABC123.rom")] = ImageOfSize(*size);
    else
      fake.files.files.erase(Path("ABC123.rom"));
    EXPECT_THROW(Prepared().StampPpidIntoRom(), ProgramEnd);
    ASSERT_EQ(fake.dialogs.shown.size(), 1u);
    EXPECT_EQ(fake.dialogs.shown[0].caption, "ERROR");
    EXPECT_EQ(fake.dialogs.shown[0].text, "Please pack a VBIOS of more than 128K");
  }
}

TEST_F(StampRoadTest, AnImageThatCantBeWrittenEndsTheRunWithoutFlashing) {
  fake.files.readOnly.push_back(Path("ABC123.rom"));
  EXPECT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(flasherRuns, 0);
  EXPECT_EQ(fake.dialogs.shown.back().text, " Flash Bios Error,Please Reflash!!");
  EXPECT_EQ(fake.power.restarts, 0);
}

TEST_F(StampRoadTest, TheShippedImageStaysPristineAcrossRuns) {
  std::string shipped = fake.files.files[Path("ABC123.rom")];
  ASSERT_EQ(Quillon(fake.host).Run(), 0);
  // The card got the stamped copy; the folder holds the image as shipped.
  EXPECT_EQ(chip, StampedImage(shipped, kPpid));
  EXPECT_EQ(fake.files.files[Path("ABC123.rom")], shipped);
  EXPECT_EQ(fake.files.files.count(Path("ABC123.rom.pristine")), 0u);

  // The next board has no PPID: it gets the image as shipped, not the previous board's PPID.
  RomLibrary().rom = CardRom(std::string("\xFF\xFF", 2));
  ASSERT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(chip, shipped);
}

TEST_F(StampRoadTest, AStampedCopyLeftByAnInterruptedRunIsNotFlashedAsShipped) {
  std::string shipped = fake.files.files[Path("ABC123.rom")];
  fake.files.files[Path("ABC123.rom.pristine")] = shipped;
  fake.files.files[Path("ABC123.rom")] = StampedImage(shipped, "POTHERBOARD");
  RomLibrary().rom = CardRom("\0");
  ASSERT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(chip, shipped);
  EXPECT_EQ(fake.files.files[Path("ABC123.rom")], shipped);
}

TEST_F(StampRoadTest, WithoutAPpidTheImageIsFlashedAsItStandsWhateverItsSize) {
  fake.files.files[Path("ABC123.rom")] = ImageOfSize(1000);
  RomLibrary().rom = CardRom("p-lower\r\n");
  ASSERT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(chip, ImageOfSize(1000));
  EXPECT_EQ(fake.files.files[Path("ABC123.rom")], ImageOfSize(1000));
  EXPECT_EQ(fake.power.restarts, 1);
}

TEST_F(StampRoadTest, APpidThatCantBeStampedEndsTheRunBeforeFlashing) {
  // Flashing the image without the card's PPID would lose it: the run ends at the stamp.
  const std::string kCases[] = {
      "P" + std::string(61, 'L'),  // the stamp would run past the 128 KiB mark
      "P" + std::string(126, 'L'),
      "P12\t3",
      "P12\xE9",
  };
  for (const std::string& ppid : kCases) {
    SetUp();
    fake.dialogs.shown.clear();
    fake.processes.runs.clear();
    flasherRuns = 0;
    std::string shipped = fake.files.files[Path("ABC123.rom")];
    RomLibrary().rom = CardRom(ppid + "\r\n");
    EXPECT_EQ(Quillon(fake.host).Run(), 0) << ppid;
    ASSERT_FALSE(fake.dialogs.shown.empty());
    EXPECT_EQ(fake.dialogs.shown.back().caption, "ERROR") << ppid;
    EXPECT_EQ(fake.dialogs.shown.back().text, "Please pack a VBIOS of more than 128K") << ppid;
    EXPECT_EQ(flasherRuns, 0) << ppid;
    EXPECT_EQ(fake.processes.runs.size(), 1u) << ppid;  // the tool driver only
    EXPECT_EQ(fake.files.files[Path("ABC123.rom")], shipped) << ppid;
    EXPECT_EQ(fake.files.files.count(Path("ABC123.rom.pristine")), 0u) << ppid;
    EXPECT_EQ(fake.power.restarts, 0) << ppid;
  }
}

TEST_F(StampRoadTest, CancelAtTheModeQuestionLeavesTheShippedImage) {
  std::string shipped = fake.files.files[Path("ABC123.rom")];
  fake.dialogs.answers["PQ Mode Update"] = {platform::BoxAnswer::kCancel};
  EXPECT_EQ(Quillon(fake.host).Run(), 0);
  EXPECT_EQ(flasherRuns, 0);
  EXPECT_EQ(fake.files.files[Path("ABC123.rom")], shipped);
  EXPECT_EQ(fake.files.files.count(Path("ZuqFlash.bat")), 0u);
}

}  // namespace
