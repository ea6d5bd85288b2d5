// The information commands on simulated PCs: the adapter table, the details per adapter, the
// image-file description and signature check, and the refused erase.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commands/table.h"
#include "image/dump.h"
#include "support/board_pc.h"
#include "support/handler_run.h"
#include "support/image_builder.h"

namespace {

using cmdtest::BoardPc;
using cmdtest::HandlerRun;
using cmdtest::SpiGpu;
using imagetest::Bytes;

Bytes KelpImage(std::uint16_t deviceId = 0x6810) {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = deviceId;
  imagetest::AddKelpTexts(layout, {});
  return imagetest::BuildLegacyImage(layout);
}

void Load(BoardPc& pc, std::uint8_t bus, const Bytes& bytes, std::uint8_t fill = 0xFF) {
  auto& chip = pc.Chip(bus).Contents();
  std::fill(chip.begin(), chip.end(), fill);
  std::copy(bytes.begin(), bytes.end(), chip.begin());
}

// Buses 1 to 3: a VBIOS, a blank and a zeroed ROM; bus 4: a board whose ROM window shows no
// stable contents (the ROM test fails).
std::string FourBoards() {
  const std::string board = SpiGpu("0x6810", "W25X10", "base", R"("subsystem_id": "0x0E3A")");
  return "[" + board + ", " + board + ", " + board + R"(, {"kind": "gpu", "device_id": "0x6810"}])";
}

void LoadFour(BoardPc& pc) {
  Load(pc, 1, KelpImage());
  Load(pc, 3, {}, 0x00);
}

const char kTableHead[] =
    "\nadapter bn dn fn dID       asic           flash      romsize test    bios p/n    \n"
    "======= == == == ==== =============== ============== ======= ==== ==============\n";
const char kRow0[] =
    "   0    01 00 00 6810 Ardent 6800     W25X10           20000 pass 113-D4120100-101\n";
const char kRow1[] = "   1    02 00 00 6810 Ardent 6800     W25X10           20000 ffff       -\n";

TEST(CmdInfo, TableOfAllAdaptersOrOfTheOneNamed) {
  BoardPc pc(FourBoards());
  LoadFour(pc);
  HandlerRun run(pc);
  EXPECT_EQ(run.Run(flashcmd::CmdInfo, {}), 0);
  EXPECT_EQ(run.Text(),
            std::string(kTableHead) + kRow0 + kRow1 +
                "   2    03 00 00 6810 Ardent 6800     W25X10           20000 0000       -\n"
                "   3    04 00 00 6810 Ardent 6800     Quarn SPI        10000 fail       -\n");
  EXPECT_EQ(run.Run(flashcmd::CmdInfo, {"1"}), 0);
  EXPECT_EQ(run.Text(), std::string(kTableHead) + kRow1);
}

TEST(CmdInfo, BadOrMissingAdapterNumbers) {
  struct Case {
    std::vector<std::string> params;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {{"x"}, 1, ""},
      {{"1x"}, 1, ""},
      {{""}, 1, ""},
      // 256 must not wrap round to adapter 0.
      {{"256"}, 1, ""},
      {{"4"}, 2, "Adapter not found\n"},
      {{"255"}, 2, "Adapter not found\n"},
  };
  BoardPc pc(FourBoards());
  HandlerRun run(pc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params[0]);
    EXPECT_EQ(run.Run(flashcmd::CmdInfo, c.params), c.result);
    EXPECT_EQ(run.Text(), c.text);
    EXPECT_EQ(run.Run(flashcmd::CmdAdvancedInfo, c.params), c.result);
    EXPECT_EQ(run.Text(), c.text);
    EXPECT_EQ(pc.Cmd().readChain, 0);
  }
}

TEST(CmdInfo, NoAdaptersAtAll) {
  BoardPc pc(R"([{"kind": "endpoint", "vendor": "0x8086", "device_id": "0x1234"}])");
  HandlerRun run(pc);
  EXPECT_EQ(run.Run(flashcmd::CmdInfo, {}), 2);
  EXPECT_EQ(run.Text(), "Adapter not found\n");
  EXPECT_EQ(flashcmd::MapExitCode(2), 1);
}

TEST(CmdAdvancedInfo, DetailsWithTheImageDescriptionOnlyForAValidBios) {
  BoardPc pc(FourBoards());
  LoadFour(pc);
  HandlerRun run(pc);
  EXPECT_EQ(run.Run(flashcmd::CmdAdvancedInfo, {}), 0);
  EXPECT_EQ(pc.Cmd().readChain, 0);
  const std::string dump = pc.Cmd().adapters[0].dumpText;
  ASSERT_NE(dump.find("Image 1 -- Offset 0x0"), std::string::npos);
  const std::string noVbios =
      "Adapter  1 (BN=02, DN=00, FN=00, PCIID=68101002, SSID=00000E3A)\n"
      "    Asic Family     :  Ardent 6800    \n"
      "    Flash Type         :  W25X10      (128 KB)\n"
      "\tNo VBIOS\n\n";
  const std::string text = run.Text();
  EXPECT_EQ(text.substr(0, text.find(dump)),
            "Adapter  0 (BN=01, DN=00, FN=00, PCIID=68101002, SSID=00000E3A)\n"
            "    Asic Family     :  Ardent 6800    \n"
            "    Flash Type         :  W25X10      (128 KB)\n"
            "    Product Name is :    Vexa Test Board 8GB\n"
            "    Bios Config File:  D4120100.101   \n"
            "    Bios P/N is     :    113-D4120100-101\n"
            "    Bios Version    :    022.001.000.038.000001\n"
            "    Bios Date is    :    2024/03/14 09:30  \n");
  EXPECT_NE(text.find(dump + noVbios), std::string::npos);

  // A valid BIOS without a part number says so.
  imagetest::KelpTexts texts;
  texts.partNumberLine = "";
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x6810;
  imagetest::AddKelpTexts(layout, texts);
  Load(pc, 1, imagetest::BuildLegacyImage(layout));
  EXPECT_EQ(run.Run(flashcmd::CmdAdvancedInfo, {"0"}), 0);
  EXPECT_NE(run.Text().find("    Bios P/N        :  P/N Not Available\n    Bios Version    :"),
            std::string::npos);
  EXPECT_EQ(run.Text().find("Adapter  1"), std::string::npos);
}

TEST(CmdErase, IsRefused) {
  BoardPc pc(FourBoards());
  HandlerRun run(pc);
  EXPECT_EQ(run.Run(flashcmd::CmdErase, {"0"}), 26);
  EXPECT_EQ(run.Text(), "ROM erase not supported\n");
  EXPECT_EQ(pc.Chip().Stats().erases, 0u);
}

TEST(CmdBiosFileInfo, DescribesTheFileOrThePackagedData) {
  BoardPc pc(FourBoards());
  HandlerRun run(pc);
  const Bytes image = KelpImage();
  char expected[2048] = {};
  DumpImageInfo(image.data(), image.size(), expected, sizeof expected);
  run.WriteFile("a.rom", image);
  EXPECT_EQ(run.Run(flashcmd::CmdBiosFileInfo, {"a.rom"}), 0);
  EXPECT_EQ(run.Text(), expected);
  EXPECT_NE(run.Text().find("Legacy BIOS Part Number  113-D4120100-101"), std::string::npos);

  // A package line's data stands in for the file, which need not exist.
  run.Ctx().embeddedData = image.data();
  run.Ctx().embeddedLength = image.size();
  EXPECT_EQ(run.Run(flashcmd::CmdBiosFileInfo, {"absent.rom"}), 0);
  EXPECT_EQ(run.Text(), expected);
  run.Ctx().embeddedData = nullptr;
  run.Ctx().embeddedLength = 0;

  run.WriteFile("empty.rom", {});
  struct Case {
    std::vector<std::string> params;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {{}, 1, ""},
      {{"a.rom", "b.rom"}, 1, ""},
      {{"absent.rom"}, 9, "File absent.rom not found.\n"},
      {{"empty.rom"}, 9, "File empty.rom not found.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run.Run(flashcmd::CmdBiosFileInfo, c.params), c.result);
    EXPECT_EQ(run.Text(), c.text);
  }
}

TEST(CmdRsa, SignatureVerdictThroughTheLog) {
  BoardPc pc(FourBoards());
  HandlerRun run(pc);
  run.WriteFile("older.rom", KelpImage());
  EXPECT_EQ(run.Run(flashcmd::CmdRsa, {"older.rom", "ignored"}), 0);
  EXPECT_EQ(run.Text(), "The result of RSA signature verify is PASS. Older ASIC.\n");
  EXPECT_EQ(pc.Cmd().state, 33);

  // A family whose images are signed, with a directory that holds no signature.
  imagetest::LegacyImage layout;
  layout.pci.deviceId = 0x7345;
  layout.headerRevision = 2;
  layout.dataTableDirectory = 0x800;
  imagetest::AddKelpTexts(layout, {});
  run.WriteFile("unsigned.rom", imagetest::BuildLegacyImage(layout));
  EXPECT_EQ(run.Run(flashcmd::CmdRsa, {"unsigned.rom"}), 26);
  EXPECT_EQ(run.Text(), "The result of RSA signature verify is FAILED.\n");
  EXPECT_EQ(flashcmd::MapExitCode(26), 1);

  EXPECT_EQ(run.Run(flashcmd::CmdRsa, {}), 1);
  EXPECT_EQ(run.Run(flashcmd::CmdRsa, {"absent.rom"}), 9);
  EXPECT_EQ(run.Text(), "File absent.rom not found\n");
}

// A panel bridge whose ROM is the SiI1930 controller's firmware flash (its version register
// reads 0 here: no I2C lines are wired to it).
const char kSiiTable[] =
    "type_table 6\n"
    "type_table_entry2 0 0 \"SiI 1930\" type_sii1930 4000 1 1 2\n"
    "asic \"Panel Bridge\" class_9 6 0 0 0 0\n"
    "det_pcicmp 2 ffff 7100 7100 det_pass\n"
    "i2c_table 2\n"
    "i2c_info a 1 80 1 80\n";

TEST(CmdInfo, FirmwareRomShowsItsVersionInsteadOfABios) {
  BoardPc pc(R"([{"kind": "gpu", "device_id": "0x7100", "registers": {"0xC": "8"},
                  "sii1930": {"version": "0x1234", "pins": {"set": "b", "reset": 5, "program": 4}}}])",
             kSiiTable);
  HandlerRun run(pc);
  EXPECT_EQ(run.Run(flashcmd::CmdInfo, {}), 0);
  EXPECT_EQ(run.Text(), std::string(kTableHead) +
                            "   0    01 00 00 7100 Panel Bridge    SiI 1930          4000   -  "
                            "      -\n");
  EXPECT_EQ(run.Run(flashcmd::CmdAdvancedInfo, {"0"}), 0);
  EXPECT_EQ(run.Text(),
            "Adapter  0 (BN=01, DN=00, FN=00, PCIID=71001002, SSID=00000000)\n"
            "    Asic Family     :  Panel Bridge   \n"
            "    Flash Type         :  SiI 1930    (16 KB)\n"
            "\tFirmware Version\t:  0.0\n"
            "\tFirmware Variant\t:  0\n");
}

}  // namespace
