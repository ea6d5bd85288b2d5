#include <gtest/gtest.h>

#include "support/road_fixture.h"
#include "updater/quillon.h"

namespace {

using namespace updater;
using namespace updater_test;

class RomAccessTest : public RoadTest {};

TEST_F(RomAccessTest, ThePpidPlaceGivesThePpidOrNone) {
  struct Case {
    std::string place;
    std::string ppid;
  } cases[] = {
      {"P" + std::string(20, 'a') + "\r\n", "P" + std::string(20, 'a')},
      {"P" + std::string(130, 'b'), "P" + std::string(126, 'b')},
      {"Pabc\nX", "Pabc"},
      {std::string("Pab\0c", 5), "Pab"},
      {"pabc\r\n", ""},
      {"XPabc\r\n", ""},
      {"\xFF\xFF\xFF", ""},
      {std::string("\0P", 2), ""},
  };
  for (const auto& c : cases) {
    RomLibrary().rom = CardRom(c.place);
    Quillon quillon(fake.host);
    quillon.LoadRomAccessLibrary();
    quillon.ReadPpidFromCardRom();
    EXPECT_EQ(quillon.CardPpid(), c.ppid) << c.place;
  }
  // Offsets upward from the PPID place, 127 of them at most.
  EXPECT_EQ(RomLibrary().offsetsRead.front(), 0x1FFC0);
}

TEST_F(RomAccessTest, CallsInOrderAndAtMost127Reads) {
  RomLibrary().rom = CardRom("P" + std::string(200, 'c'));
  Quillon quillon(fake.host);
  quillon.LoadRomAccessLibrary();
  quillon.ReadPpidFromCardRom();
  quillon.ReadCardPartNumber();
  auto& calls = RomLibrary().calls;
  ASSERT_EQ(calls.size(), 1u + 127u + 2u);
  EXPECT_EQ(calls.front(), "VGAROMMappingForULPS");
  EXPECT_EQ(calls[128], "VGAROMMappingForULPS");
  EXPECT_EQ(calls[129], "Get_VGA_Bios_Infor");
  EXPECT_EQ(RomLibrary().offsetsRead.back(), 0x1FFC0 + 126);
  EXPECT_EQ(fake.modules.loads.back(), Path("Parvane.dll"));
}

TEST_F(RomAccessTest, PartNumberFromTheRecordWithoutBlanksAndBounded) {
  struct Case {
    std::string record;
    std::string partNumber;
  } cases[] = {
      {InfoRecordWithPartNumber(" ABC 12 3 "), "ABC123"},
      {InfoRecordWithPartNumber(""), ""},
      {InfoRecordWithPartNumber(std::string(127, 'Z')), std::string(127, 'Z')},
      // Over-long, or running to the record's end without a terminator: no part number.
      {InfoRecordWithPartNumber(std::string(128, 'Z')), ""},
      {std::string(260, 'x') + std::string(kInfoRecordSize - 260, 'Q'), ""},
  };
  for (const auto& c : cases) {
    RomLibrary().infoRecord = c.record;
    Quillon quillon(fake.host);
    quillon.LoadRomAccessLibrary();
    quillon.ReadCardPartNumber();
    EXPECT_EQ(quillon.CardPartNumber(), c.partNumber) << c.record.size();
  }
}

TEST_F(RomAccessTest, AMissingOrIncompleteLibraryEndsBeforeTheCardIsRead) {
  for (const char* missing :
       {"", "Read_VGA_Rom_Value_byte", "Get_VGA_Bios_Infor", "VGAROMMappingForULPS"}) {
    ResetRomLibrary();
    fake.dialogs.shown.clear();
    auto symbols = RomLibrarySymbols();
    if (*missing)
      symbols.erase(missing);
    else
      fake.modules.libraries.erase(Path("Parvane.dll"));
    if (*missing) fake.modules.libraries[Path("Parvane.dll")] = symbols;
    Quillon quillon(fake.host);
    EXPECT_THROW(quillon.LoadRomAccessLibrary(), ProgramEnd) << missing;
    EXPECT_TRUE(RomLibrary().calls.empty()) << missing;
    ASSERT_EQ(fake.dialogs.shown.size(), 1u);
    EXPECT_EQ(fake.dialogs.shown[0].text, "LoadLibrary is failed!");
  }
}

}  // namespace
