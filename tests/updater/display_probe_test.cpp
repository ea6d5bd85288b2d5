#include <gtest/gtest.h>

#include "support/road_fixture.h"
#include "updater/quillon.h"

namespace {

using namespace updater;
using namespace updater_test;

class ProbeTest : public RoadTest {
 protected:
  // One attempt; the temperature it read.
  int32_t Attempt() {
    Quillon quillon(fake.host);
    if (quillon.LoadDisplayLibrary() != 0) quillon.ProbeTC8Temperature();
    return quillon.EdgeTemperature();
  }
};

TEST_F(ProbeTest, ASuccessfulProbeCallsTheLibraryInOrderAndReleasesIt) {
  Vdk().adapters = {{5, -1, 8}, {6, 2, 7}, {7, 3, 8}, {8, 4, 8}};
  EXPECT_EQ(Attempt(), 45);
  EXPECT_EQ(Vdk().calls,
            (std::vector<std::string>{"Vdk_Main_Control_Create", "Vdk_Adapter_NumberOfAdapters_Get",
                                      "Vdk_Adapter_AdapterInfo_Get", "Vdk2_Turbocraft_Caps",
                                      "Vdk2_Turbocraft_Caps", "Vdk2_Turbocraft8_Init_SettingX2_Get",
                                      "Vdk2_Turbocraft8_Current_SettingX2_Get",
                                      "Vdk2_New_QueryPMLogData_Get", "Vdk_Main_Control_Destroy"}));
  // The negative bus is passed over; the first version-8 adapter is the one probed.
  EXPECT_EQ(Vdk().capsAdapters, (std::vector<int32_t>{6, 7}));
  EXPECT_EQ(Vdk().probedAdapters, (std::vector<int32_t>{7}));
  EXPECT_EQ(Vdk().infoSizePassed, 4 * 1572);
  EXPECT_EQ(fake.modules.loads.front(), "C:\\windows\\system32\\zuqvdkxx.dll");
}

TEST_F(ProbeTest, FailuresMakeTheAttemptFailWithTheirLines) {
  struct Case {
    const char* name;
    void (*script)(VdkState&);
    const char* out;
    bool destroyed;
  } cases[] = {
      {"count fails", [](VdkState& s) { s.countResult = 1; },
       "Cannot get the number of adapters!\n", true},
      {"no adapters", [](VdkState& s) { s.adapters.clear(); }, "", true},
      {"not TC8",
       [](VdkState& s) {
         s.adapters = {{0, 1, 7}};
       },
       "", true},
      {"init fails",
       [](VdkState& s) {
         s.initResult = 3;
         s.allocateOnFailure = true;
       },
       "Vdk2_Turbocraft8_Init_SettingX2_Get is failed\nGet Init Setting failed.\n", true},
      {"current fails", [](VdkState& s) { s.currentResult = 3; },
       "Vdk2_Turbocraft8_Current_SettingX2_Get is failed\nGet Current Setting failed.\n", true},
      {"log fails", [](VdkState& s) { s.pmLogResult = 2; },
       "Vdk2_New_QueryPMLogData_Get is failed\n", true},
      {"no caps", [](VdkState& s) { s.caps = 0x37; }, "TC8 Failed to get Temperature Settings\n",
       true},
      {"zero temperature", [](VdkState& s) { s.temperature = 0; }, "", true},
      {"huge count",
       [](VdkState& s) {
         s.reportedCount = 0x7FFFFFFF;
         s.adapters = {{0, 1, 7}};
       },
       "", true},
      {"long lists",
       [](VdkState& s) {
         s.listCount = 1000;
         s.temperature = 0;
       },
       "", true},
      {"null lists",
       [](VdkState& s) {
         s.listCount = 0;
         s.temperature = 0;
       },
       "", true},
  };
  for (const auto& c : cases) {
    ResetVdk();
    Vdk().adapters = {{0, 3, 8}};
    c.script(Vdk());
    fake.console.out.clear();
    EXPECT_EQ(Attempt(), 0) << c.name;
    EXPECT_EQ(fake.console.out, c.out) << c.name;
    EXPECT_EQ(Vdk().destroys, c.destroyed ? 1 : 0) << c.name;
  }
  // The capped count sizes the records: 64 adapters at most.
  ResetVdk();
  Vdk().reportedCount = 0x7FFFFFFF;
  Attempt();
  EXPECT_EQ(Vdk().infoSizePassed, 64 * 1572);
}

TEST_F(ProbeTest, AFailedContextCreationStillProbes) {
  Vdk().createResult = 5;
  EXPECT_EQ(Attempt(), 45);
  EXPECT_EQ(fake.console.out, "Failed to initialize nested Vdk2 context");
  EXPECT_EQ(Vdk().destroys, 1);
}

TEST_F(ProbeTest, ALibraryMissingAFunctionIsNeverUsed) {
  auto symbols = VdkSymbols();
  symbols.erase("Vdk2_Desktop_Device_Destroy");
  fake.modules.libraries["C:\\windows\\system32\\zuqvdkxx.dll"] = symbols;
  EXPECT_EQ(Attempt(), 0);
  EXPECT_EQ(fake.console.out, "Failed to get Vdk function pointers\n");
  EXPECT_TRUE(Vdk().calls.empty());
}

TEST_F(ProbeTest, TheSecondNameAndOnlyTheSystemDirectory) {
  fake.modules.libraries.erase("C:\\windows\\system32\\zuqvdkxx.dll");
  fake.modules.libraries[Path("zuqvdkxx.dll")] = VdkSymbols();
  fake.modules.libraries["C:\\windows\\system32\\zuqvdkxy.dll"] = VdkSymbols();
  EXPECT_EQ(Attempt(), 45);
  EXPECT_EQ(fake.modules.loads, (std::vector<std::string>{"C:\\windows\\system32\\zuqvdkxx.dll",
                                                          "C:\\windows\\system32\\zuqvdkxy.dll"}));
  fake.modules.libraries.erase("C:\\windows\\system32\\zuqvdkxy.dll");
  fake.console.out.clear();
  EXPECT_EQ(Attempt(), 0);
  EXPECT_EQ(fake.console.out, "Failed to load Vdk library\n");
}

TEST_F(ProbeTest, TheAllocationCallbackRefusesEmptySizes) {
  Attempt();
  ASSERT_NE(Vdk().alloc, nullptr);
  EXPECT_EQ(Vdk().alloc(0), nullptr);
  EXPECT_EQ(Vdk().alloc(-4), nullptr);
  void* block = Vdk().alloc(16);
  EXPECT_NE(block, nullptr);
  free(block);
}

TEST_F(ProbeTest, TheWaitEndsOnTheFirstAnsweringAttemptOrAfterThirty) {
  Vdk().readyFromAttempt = 4;
  {
    Quillon quillon(fake.host);
    quillon.WaitForDisplayDriver();
    EXPECT_EQ(Vdk().creates, 4);
    EXPECT_EQ(fake.clock.nowMs, 4u * 500u);
    EXPECT_EQ(fake.console.out,
              "Please Wait,Checking If Vexa Driver Is Ready...... \n"
              "Vexa Driver Is Ready Now\n");
  }
  fake.modules.libraries.clear();
  fake.clock.nowMs = 0;
  fake.console.out.clear();
  Quillon quillon(fake.host);
  EXPECT_THROW(quillon.WaitForDisplayDriver(), ProgramEnd);
  EXPECT_EQ(fake.clock.nowMs, 30u * 500u);
  std::string expected = "Please Wait,Checking If Vexa Driver Is Ready...... \n";
  for (int i = 0; i < 30; ++i) expected += "Failed to load Vdk library\n";
  EXPECT_EQ(fake.console.out, expected);
  ASSERT_EQ(fake.dialogs.shown.size(), 1u);
  EXPECT_EQ(fake.dialogs.shown[0].text,
            "Please install vexa display driver first!\n Press enter or close window to exit");
}

}  // namespace
