// The SPI flash chip model against datasheet behaviour: identification, program, erase,
// write-enable latch, protection, status registers, busy times and the fault knobs.
#include "sim/spi/flash_chip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/json_util.h"
#include "sim/spi/json.h"
#include "sim/spi/parts.h"

namespace sim {
namespace {

// The chip's clock and its busy times are in nanoseconds.
constexpr uint64_t kMs = 1000000;

// A chip on a bench: a hand-moved clock and whole-command helpers.
struct Bench {
  // The chip sees time only through this callback, so transfers take none and a busy chip stays
  // busy until a test moves the clock.
  explicit Bench(const char* part) : chip(*FindSpiPart(part), [this] { return now; }) {}

  // One select-to-deselect frame is one command. Programs, erases and status writes start at the
  // deselect, so a command's length is part of its meaning. The zeros sent afterwards only clock
  // the answer out.
  std::vector<uint8_t> Cmd(std::vector<uint8_t> out, size_t in = 0) {
    chip.Select();
    for (uint8_t b : out) chip.Transfer(b);
    std::vector<uint8_t> got;
    for (size_t i = 0; i < in; ++i) got.push_back(chip.Transfer(0));
    chip.Deselect();
    return got;
  }
  // The bits used in these tests are 0x01 busy, 0x02 write-enable latch, 0x1C block protection,
  // 0x40 address-increment mode and 0x80 status write protect.
  uint8_t Rdsr() { return Cmd({0x05}, 1)[0]; }
  void Wren() { Cmd({0x06}); }
  // Puts the 24-bit address after the opcode, high byte first: opcode 0x20 with 0x1234 becomes 20
  // 00 12 34.
  static std::vector<uint8_t> Addressed(uint8_t op, uint32_t a, std::vector<uint8_t> data = {}) {
    std::vector<uint8_t> v{op, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
    v.insert(v.end(), data.begin(), data.end());
    return v;
  }
  // Sends write enable each time, because the latch clears when an operation completes. A refused
  // program returns just as quietly as a successful one, so callers read the array back to tell
  // them apart.
  void Program(uint32_t a, std::vector<uint8_t> data) {
    Wren();
    Cmd(Addressed(0x02, a, data));
    WaitReady();
  }
  std::vector<uint8_t> Read(uint32_t a, size_t n) { return Cmd(Addressed(0x03, a), n); }
  // Moves the clock 1 ms a poll and gives up after 100 s of bench time, so a chip that stays busy
  // cannot hang a test. Giving up reports nothing.
  void WaitReady() {
    for (int i = 0; i < 100000 && (Rdsr() & 1); ++i) now += kMs;
  }

  // Declared before the chip so that it is initialised before the chip's clock callback can read
  // it.
  uint64_t now = 0;
  SpiFlashChip chip;
};

// The ID bytes the flasher's part list expects of each part (0: not compared), and its
// identification command: 1 = 0x9F, 2 and 5 = 0x90 with three address bytes, 3 = 0xAB with
// three dummy bytes, 4 = 0x15.
struct TableRow {
  const char* name;
  uint32_t size;
  int set;
  uint8_t id[3];
};
// Rows are looked up by name, not by ID, since an ID need not be unique: the last two parts answer
// with the same three bytes.
const TableRow kRows[] = {
    {"M25P05", 0x10000, 1, {0x20, 0x20, 0x10}},
    {"M25P10", 0x20000, 1, {0x20, 0x20, 0x11}},
    {"M25P20", 0x40000, 1, {0x20, 0x20, 0x12}},
    {"M25P40", 0x80000, 1, {0x20, 0x20, 0x13}},
    {"M25P80", 0x100000, 1, {0x20, 0x20, 0x14}},
    {"S25FL001", 0x20000, 1, {0x01, 0x02, 0x10}},
    {"S25FL002", 0x40000, 1, {0x01, 0x02, 0x11}},
    {"S25FL004", 0x80000, 1, {0x01, 0x02, 0x12}},
    {"MX25L512", 0x10000, 1, {0xC2, 0x20, 0x10}},
    {"MX25L1005", 0x20000, 1, {0xC2, 0x20, 0x11}},
    {"MX25L2026E", 0x40000, 1, {0xC2, 0x20, 0x12}},
    {"MX25L4006E", 0x80000, 1, {0xC2, 0x20, 0x13}},
    {"MX25L8006E", 0x100000, 1, {0xC2, 0x20, 0x14}},
    {"MX25L5121E", 0x10000, 1, {0xC2, 0x22, 0x10}},
    {"MX25L102lE", 0x20000, 1, {0xC2, 0x22, 0x11}},
    {"MX25V4035F", 0x80000, 1, {0xC2, 0x23, 0x13}},
    {"MX25V8035F", 0x100000, 1, {0xC2, 0x23, 0x14}},
    {"IS25LP016D", 0x100000, 2, {0x9D, 0x14, 0x00}},
    {"W25X10", 0x20000, 1, {0xEF, 0x30, 0x11}},
    {"W25X20", 0x40000, 1, {0xEF, 0x30, 0x12}},
    {"W25X40", 0x80000, 1, {0xEF, 0x30, 0x13}},
    {"W25X80", 0x100000, 1, {0xEF, 0x30, 0x14}},
    {"W25P10", 0x20000, 2, {0xEF, 0x10, 0x00}},
    {"W25P20", 0x40000, 2, {0xEF, 0x11, 0x00}},
    {"W25P40", 0x80000, 2, {0xEF, 0x12, 0x00}},
    {"W25Q32BV/FV", 0x400000, 1, {0xEF, 0x40, 0x16}},
    {"W25Q40", 0x80000, 1, {0xEF, 0x40, 0x13}},
    {"W25Q80", 0x100000, 1, {0xEF, 0x40, 0x14}},
    {"SST25VF512", 0x10000, 5, {0xBF, 0x48, 0x00}},
    {"SST25VF010", 0x20000, 5, {0xBF, 0x49, 0x00}},
    {"SST25VF020", 0x40000, 5, {0xBF, 0x43, 0x00}},
    {"SST25VF040", 0x80000, 5, {0xBF, 0x44, 0x00}},
    {"SST25VF020B", 0x40000, 5, {0xBF, 0x8C, 0x00}},
    {"PM25LV512", 0x10000, 3, {0x9D, 0x7B, 0x7F}},
    {"PM25LV010", 0x20000, 3, {0x9D, 0x7C, 0x7F}},
    {"GD25Q512TCP", 0x10000, 1, {0xC8, 0x40, 0x10}},
    {"GD25Q10TCP", 0x20000, 1, {0xC8, 0x40, 0x11}},
    {"GD25Q21B", 0x40000, 1, {0xC8, 0x40, 0x12}},
    {"GD25Q41B", 0x80000, 1, {0xC8, 0x40, 0x13}},
    {"GD25Q80C", 0x100000, 1, {0xC8, 0x40, 0x14}},
    {"M25P05/c", 0x10000, 3, {0x05, 0x05, 0x05}},
    {"M25P10/c", 0x20000, 3, {0x10, 0x10, 0x10}},
    {"M25P20/c", 0x40000, 3, {0x11, 0x11, 0x11}},
    {"M25P40/c", 0x80000, 3, {0x12, 0x12, 0x12}},
    {"AT25F512", 0x10000, 4, {0x1F, 0x65, 0x65}},
    {"AT25F512B", 0x10000, 1, {0x1F, 0x65, 0x00}},
    {"AT25F1024", 0x20000, 4, {0x1F, 0x60, 0x60}},
    {"AT25F2048", 0x40000, 4, {0x1F, 0x63, 0x63}},
    {"AT25F4096", 0x80000, 4, {0x1F, 0x64, 0x64}},
    {"AT25S010N", 0x20000, 1, {0x1F, 0x66, 0x01}},
    {"F25L01PA", 0x10000, 1, {0x8C, 0x30, 0x11}},
    {"FM25Q08A", 0x100000, 2, {0xA1, 0x13, 0x00}},
    {"P25Q80H", 0x100000, 1, {0x85, 0x60, 0x14}},
    {"BY25D80", 0x100000, 1, {0x68, 0x40, 0x14}},
    {"BY25Q80BS", 0x100000, 1, {0x68, 0x40, 0x14}},
};

TEST(SpiFlashChip, EveryCataloguedPartAnswersItsIdCommand) {
  // With equal counts, a part added to the catalogue fails here until it is given a row.
  ASSERT_EQ(SpiPartCatalogue().size(), std::size(kRows));
  for (const TableRow& row : kRows) {
    SCOPED_TRACE(row.name);
    Bench b(row.name);
    EXPECT_EQ(b.chip.Part().size, row.size);
    std::vector<uint8_t> cmd;
    // Sets 2 and 5 send the same bytes; the table keeps them apart only because the flasher's list
    // does.
    switch (row.set) {
      case 1:
        cmd = {0x9F};
        break;
      case 2:
      case 5:
        cmd = {0x90, 0, 0, 0};
        break;
      case 3:
        cmd = {0xAB, 0, 0, 0};
        break;
      case 4:
        cmd = {0x15};
        break;
    }
    std::vector<uint8_t> id = b.Cmd(cmd, 4);
    for (int i = 0; i < 3; ++i)
      if (row.id[i]) {
        EXPECT_EQ(id[i], row.id[i]) << "byte " << i;
      }
  }
}

// Four bytes are read, one more than the longest ID, to pin down what follows the ID. Some parts
// start again from the first byte, while AT25F1024 goes on repeating its last one. A command the
// part does not know reads as 0xFF.
TEST(SpiFlashChip, IdentificationVariants) {
  struct Case {
    const char* part;
    std::vector<uint8_t> cmd;
    std::vector<uint8_t> expect;
  } cases[] = {
      {"M25P40", {0x9F}, {0x20, 0x20, 0x13, 0x20}},               // JEDEC ID, repeating
      {"M25P40", {0xAB, 0, 0, 0}, {0x12, 0x12, 0x12, 0x12}},      // electronic signature
      {"W25X40", {0x90, 0, 0, 0}, {0xEF, 0x12, 0xEF, 0x12}},      // maker first
      {"W25X40", {0x90, 0, 0, 1}, {0x12, 0xEF, 0x12, 0xEF}},      // address 1: device first
      {"SST25VF512", {0xAB, 0, 0, 0}, {0xBF, 0x48, 0xBF, 0x48}},  // SST: 0xAB as 0x90
      {"PM25LV512", {0xAB, 0, 0, 0}, {0x9D, 0x7B, 0x7F, 0x9D}},
      {"AT25F1024", {0x15}, {0x1F, 0x60, 0x60, 0x60}},
      {"M25P10/c", {0x9F}, {0xFF, 0xFF, 0xFF, 0xFF}},  // older part: no JEDEC ID
      {"AT25F512", {0x9F}, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    Bench b(c.part);
    EXPECT_EQ(b.Cmd(c.cmd, 4), c.expect);
  }
}

TEST(SpiFlashChip, PageProgramWrapsInsideItsPageAndOnlyClearsBits) {
  Bench b("W25Q80");
  std::vector<uint8_t> data(32);
  for (int i = 0; i < 32; ++i) data[i] = uint8_t(0xA0 + i);
  // Sixteen bytes fit up to 0x1FF; the other sixteen wrap to 0x100, the start of the same page.
  // The values all differ, so the reads show where each byte landed.
  b.Program(0x1F0, data);
  EXPECT_EQ(b.Read(0x1F0, 16), std::vector<uint8_t>(data.begin(), data.begin() + 16));
  EXPECT_EQ(b.Read(0x100, 16), std::vector<uint8_t>(data.begin() + 16, data.end()));
  EXPECT_EQ(b.Read(0x200, 1)[0], 0xFF);  // the next page is untouched

  // There is no erase between the two programs, so the cell ends as 0xF0 & 0x3C = 0x30.
  b.Program(0x10, {0xF0});
  b.Program(0x10, {0x3C});
  EXPECT_EQ(b.Read(0x10, 1)[0], 0x30);

  // More than a page: the last page-full of bytes is what gets programmed.
  std::vector<uint8_t> big(260, 0xFF);
  big[0] = 0x11;
  // Byte 256 wraps onto the place of byte 0 and replaces it before anything is programmed. If both
  // had reached the array, the cell would hold 0x11 & 0x22 = 0x00.
  big[256] = 0x22;
  b.Program(0x3000, big);
  EXPECT_EQ(b.Read(0x3000, 1)[0], 0x22);
}

TEST(SpiFlashChip, PartsWithSmallPagesWrapAtTheirPageSize) {
  Bench sst("SST25VF512");  // byte program: every byte lands on the one address
  // This part powers up protected and accepts a status write only right after 0x50, so both
  // commands are needed before the first program.
  sst.Cmd({0x50});
  sst.Cmd({0x01, 0x00});
  sst.WaitReady();
  sst.Program(0x20, {0xF1, 0x8F});
  // The later byte replaced the earlier one. Programming both in turn would have left 0xF1 & 0x8F
  // = 0x81.
  EXPECT_EQ(sst.Read(0x20, 2), (std::vector<uint8_t>{0x8F, 0xFF}));

  Bench mx("MX25L5121E");  // 32-byte pages
  // Two bytes fit at 0x1E and 0x1F; the next two wrap to 0x00 and 0x01.
  mx.Program(0x1E, {1, 2, 3, 4});
  EXPECT_EQ(mx.Read(0x1E, 2), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(mx.Read(0x00, 2), (std::vector<uint8_t>{3, 4}));
}

TEST(SpiFlashChip, EraseSetsItsBlockToOnes) {
  Bench b("W25Q80");
  // Puts a zero on both sides of each boundary checked below, so an erase that reaches too far or
  // not far enough shows up.
  for (uint32_t a : {0x0FFFu, 0x1000u, 0x1FFFu, 0x2000u, 0x8000u, 0x10000u}) b.Program(a, {0});
  b.Wren();
  // An address inside the sector is enough: 0x1234 selects 0x1000 to 0x1FFF.
  b.Cmd(Bench::Addressed(0x20, 0x1234));  // 4 KiB sector
  b.WaitReady();
  EXPECT_EQ(b.Read(0x0FFF, 1)[0], 0x00);
  EXPECT_EQ(b.Read(0x1000, 1)[0], 0xFF);
  EXPECT_EQ(b.Read(0x1FFF, 1)[0], 0xFF);
  EXPECT_EQ(b.Read(0x2000, 1)[0], 0x00);
  b.Wren();
  // 0xFFFF is the last byte of the first 64 KiB block, so 0x10000 has to keep its zero.
  b.Cmd(Bench::Addressed(0xD8, 0xFFFF));  // 64 KiB block
  b.WaitReady();
  EXPECT_EQ(b.Read(0x8000, 1)[0], 0xFF);
  EXPECT_EQ(b.Read(0x10000, 1)[0], 0x00);
  for (uint8_t op : {0xC7, 0x60}) {
    // Written again on each pass; otherwise the second opcode would find the cell already erased
    // and prove nothing.
    b.Program(0x10000, {0});
    b.Wren();
    b.Cmd({op});
    b.WaitReady();
    EXPECT_EQ(b.Read(0x10000, 1)[0], 0xFF) << int(op);
  }
  // The older Atmel parts use 0x62 for the chip erase.
  Bench at("AT25F512");
  at.Program(0x100, {0});
  at.Wren();
  at.Cmd({0x62});
  at.WaitReady();
  EXPECT_EQ(at.Read(0x100, 1)[0], 0xFF);
}

TEST(SpiFlashChip, WriteEnableLatchIsNeededAndClearedWhenDone) {
  struct Op {
    const char* what;
    std::vector<uint8_t> cmd;
  } ops[] = {{"program", Bench::Addressed(0x02, 0x100, {0x00})},
             {"sector erase", Bench::Addressed(0x20, 0x0)},
             {"chip erase", {0xC7}},
             {"status write", {0x01, 0x04}}};
  // Each operation is tried on a new chip, first without write enable and then with it.
  for (const Op& op : ops) {
    SCOPED_TRACE(op.what);
    Bench b("W25Q80");
    b.Program(0x0, {0x00});  // something for the erases to clear
    // Taken after the setup program, which counts as a program itself.
    SpiFlashChip::Counters before = b.chip.Stats();
    b.Cmd(op.cmd);  // no WREN: ignored
    EXPECT_EQ(b.Rdsr(), 0x00);
    // Adding the three counters lets one check serve all four operations.
    EXPECT_EQ(b.chip.Stats().programs + b.chip.Stats().erases + b.chip.Stats().statusWrites,
              before.programs + before.erases + before.statusWrites);
    b.Wren();
    EXPECT_EQ(b.Rdsr(), 0x02);
    b.Cmd(op.cmd);
    // No time has passed since the command, so the operation must still be running. The latch
    // stays set until it ends.
    EXPECT_EQ(b.Rdsr() & 0x03, 0x03);  // busy, latch still set
    b.WaitReady();
    // The mask leaves out bit 0x04, which the status write case has just set.
    EXPECT_EQ(b.Rdsr() & 0x03, 0x00);
  }
  Bench b("W25Q80");
  b.Wren();
  b.Cmd({0x04});  // WRDI
  // With the latch cleared again this program is ignored, so address 0 stays erased.
  b.Cmd(Bench::Addressed(0x02, 0, {0x00}));
  EXPECT_EQ(b.Read(0, 1)[0], 0xFF);
}

// The chip erase figure is one 64 KiB block time for each of the sixteen blocks in this 1 MiB
// part, 2.4 s in all.
TEST(SpiFlashChip, BusyForTheTypicalTimeAndDeafMeanwhile) {
  struct Case {
    std::vector<uint8_t> cmd;
    uint64_t ns;
  } cases[] = {{Bench::Addressed(0x02, 0x40, {0x00}), 700000},
               {Bench::Addressed(0x20, 0x0), 45 * kMs},
               {Bench::Addressed(0xD8, 0x0), 150 * kMs},
               {{0xC7}, 16 * 150 * kMs},
               {{0x01, 0x00}, 10 * kMs}};
  for (const Case& c : cases) {
    Bench b("W25Q80");
    // Starting away from zero shows that the busy time is counted from the command and not from
    // the clock's origin.
    b.now = 5000;
    b.Wren();
    b.Cmd(c.cmd);
    // One nanosecond short of the end the chip must still be busy; the step of 1 below completes
    // the operation.
    b.now += c.ns - 1;
    EXPECT_EQ(b.Rdsr() & 1, 1);
    EXPECT_EQ(b.Read(0x40, 1)[0], 0xFF);  // ignored while busy, whatever the array holds
    b.Wren();                             // ignored too
    b.now += 1;
    // Also proves that the write enable sent while busy was ignored: had it been taken, the latch
    // would show as 0x02.
    EXPECT_EQ(b.Rdsr(), 0x00);
  }
}

TEST(SpiFlashChip, BlockProtectRefusesProgramAndErase) {
  Bench b("M25P40");  // BP0-BP2; BP = 1 protects the top eighth
  // The part holds 512 KiB, so the top eighth is the 64 KiB from 0x70000. Address 0 lies outside
  // it and can still be programmed.
  b.chip.SetStatus(0x04);
  b.Program(0x00000, {0x00});
  b.Program(0x70000, {0x00});
  EXPECT_EQ(b.Read(0x00000, 1)[0], 0x00);
  EXPECT_EQ(b.Read(0x70000, 1)[0], 0xFF);
  b.Wren();
  b.Cmd(Bench::Addressed(0xD8, 0x70000));
  b.Wren();
  b.Cmd({0xC7});  // refused while any BP bit is set
  b.WaitReady();
  EXPECT_EQ(b.Read(0x00000, 1)[0], 0x00);
  EXPECT_EQ(b.chip.Stats().erases, 0u);
  // The three are the program at 0x70000, the erase of that sector and the chip erase.
  EXPECT_EQ(b.chip.Stats().refused, 3u);

  b.chip.SetStatus(0x1C);  // everything
  b.Program(0x100, {0x00});
  EXPECT_EQ(b.Read(0x100, 1)[0], 0xFF);
}

// A status write is refused only when both the SRWD bit (0x80) and the WP# pin are active. The
// rows cover both together and each one alone.
TEST(SpiFlashChip, StatusWriteProtectedBySrwdWithWpAsserted) {
  struct Case {
    uint8_t status;
    bool wp;
    bool accepted;
  } cases[] = {{0x80, true, false}, {0x80, false, true}, {0x00, true, true}};
  for (const Case& c : cases) {
    Bench b("M25P40");
    // Sets the bits directly rather than through a status write command, so the starting state
    // does not depend on the rule under test.
    b.chip.SetStatus(c.status);
    b.chip.SetWriteProtect(c.wp);
    b.Wren();
    b.Cmd({0x01, 0x1C});
    b.WaitReady();
    // Only the protection bits are compared. The value written has SRWD clear, so an accepted
    // write also changes bit 7, and a refused one may leave the latch set.
    EXPECT_EQ(b.Rdsr() & 0x1C, c.accepted ? 0x1C : 0x00) << int(c.status) << c.wp;
  }
}

TEST(SpiFlashChip, SstStatusWriteNeedsEwsrRightBefore) {
  Bench b("SST25VF512");
  EXPECT_EQ(b.Rdsr(), 0x0C);  // powers up protected
  b.Wren();
  b.Cmd({0x01, 0x00});
  EXPECT_EQ(b.Rdsr() & 0x0C, 0x0C);  // WREN is not enough on this part
  b.Cmd({0x50});
  // The status read is there for its side effect: the write that follows must be refused although
  // 0x50 was sent earlier.
  b.Rdsr();  // anything between EWSR and WRSR disarms it
  b.Cmd({0x01, 0x00});
  EXPECT_EQ(b.Rdsr() & 0x0C, 0x0C);
  b.Cmd({0x50});
  b.Cmd({0x01, 0x00});
  b.WaitReady();
  EXPECT_EQ(b.Rdsr(), 0x00);
  // Protection on this part is volatile, so the cleared bits return to their power-up value of
  // 0x0C.
  b.chip.PowerCycle();
  EXPECT_EQ(b.Rdsr(), 0x0C);

  Bench b2("SST25VF020B");  // takes WREN as well
  b2.Wren();
  b2.Cmd({0x01, 0x00});
  b2.WaitReady();
  EXPECT_EQ(b2.Rdsr(), 0x00);
}

TEST(SpiFlashChip, NonVolatileStatusSurvivesPowerCycle) {
  Bench b("W25Q80");
  b.Wren();
  b.Cmd({0x01, 0x08});
  b.WaitReady();
  // Sets the latch again just before the power cycle, so that the check can show it being lost
  // while the protection bits stay.
  b.Wren();
  b.chip.PowerCycle();
  EXPECT_EQ(b.Rdsr(), 0x08);  // BP kept, latch lost
}

TEST(SpiFlashChip, AutoAddressIncrementSequence) {
  Bench b("SST25VF020B");
  // Clears the power-up protection; the sequence below would be refused with it in place.
  b.Cmd({0x50});
  b.Cmd({0x01, 0x00});
  b.WaitReady();
  b.Wren();
  // The first command carries the start address, 0x000100, and two data bytes. Later ones carry
  // just two bytes, and the chip moves the address on by two for each word it takes.
  b.Cmd({0xAD, 0x00, 0x01, 0x00, 0x11, 0x22});
  EXPECT_EQ(b.Rdsr() & 0x43, 0x43);  // busy, WEL, AAI
  b.Cmd({0xAD, 0x33, 0x44});         // ignored: still busy
  b.WaitReady();
  // Address 0x100 already holds 0x11; 0xFF is what an unanswered command returns.
  EXPECT_EQ(b.Read(0x100, 1)[0], 0xFF);  // reads are not taken during the sequence
  b.Cmd({0xAD, 0x33, 0x44});
  b.WaitReady();
  b.Cmd({0xAD, 0x55, 0x66});
  b.WaitReady();
  // 0x42 is the latch plus address-increment mode. Unlike after a plain program, the latch stays
  // set between words, which is why no further write enable is sent.
  EXPECT_EQ(b.Rdsr(), 0x42);
  b.Cmd({0x04});  // WRDI ends it
  EXPECT_EQ(b.Rdsr(), 0x00);
  // The word sent while busy left no trace: 0x33 0x44 appears once, and the 0xFF shows that the
  // address did not run ahead.
  EXPECT_EQ(b.Read(0x100, 7), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF}));

  // A word command carries exactly two bytes; other lengths are not executed.
  b.Wren();
  // Four data bytes at address 0x200, so the command must not start the mode either.
  b.Cmd({0xAD, 0x00, 0x02, 0x00, 1, 2, 3, 4});
  b.WaitReady();
  EXPECT_EQ(b.Read(0x200, 4), (std::vector<uint8_t>(4, 0xFF)));
  EXPECT_FALSE(b.chip.InAai());
}

TEST(SpiFlashChip, SecondStatusRegisterAndQuadEnable) {
  Bench b("W25Q80");
  EXPECT_EQ(b.Cmd({0x35}, 1)[0], 0x00);
  b.Wren();
  // A status write with two data bytes fills both registers; 0x02 in the second one is quad
  // enable.
  b.Cmd({0x01, 0x00, 0x02});
  b.WaitReady();
  EXPECT_EQ(b.Cmd({0x35}, 1)[0], 0x02);
  Bench m("M25P40");  // has none: the command is not answered and two bytes do nothing
  EXPECT_EQ(m.Cmd({0x35}, 1)[0], 0xFF);
  m.Wren();
  m.Cmd({0x01, 0x04, 0x02});
  // The latch is still set, the chip is not busy and bit 0x04 is missing, so the whole command was
  // dropped rather than cut to its first byte.
  EXPECT_EQ(m.Rdsr(), 0x02);
}

TEST(SpiFlashChip, ChipSelectRisingMidCommandFramesIt) {
  Bench b("W25Q80");
  b.Wren();
  b.Cmd({0xC7, 0x00});  // chip erase must end right after its opcode
  // Only the latch is set. A busy bit here would mean the erase had started in spite of the extra
  // byte.
  EXPECT_EQ(b.Rdsr(), 0x02);
  b.chip.Select();
  b.chip.Transfer(0x06);
  // With the latch already set, the cut-off command must leave it alone. After the write disable
  // below, the same cut-off must fail to set it.
  b.chip.Deselect(false);  // not at a byte boundary
  EXPECT_EQ(b.Rdsr(), 0x02);
  b.Cmd({0x04});
  b.chip.Select();
  b.chip.Transfer(0x06);
  b.chip.Deselect(false);
  EXPECT_EQ(b.Rdsr(), 0x00);
}

// Each knob is tried on a chip of its own, so one fault cannot hide another.
TEST(SpiFlashChip, FaultKnobs) {
  {
    Bench b("W25Q80");
    b.chip.Faults().neverReady = true;
    // Returns only because WaitReady stops polling after 100 s. The further 100 s below then show
    // that the chip is still busy.
    b.Program(0, {0});
    b.now += 100000 * kMs;
    EXPECT_EQ(b.Rdsr() & 1, 1);
  }
  {
    Bench b("W25Q80");
    b.chip.Faults().statusWritesIgnored = true;
    b.Wren();
    b.Cmd({0x01, 0x1C});
    // The write takes its usual busy time but changes no bits, so software sees the fault only by
    // reading the status back.
    EXPECT_EQ(b.Rdsr() & 1, 1);  // looks accepted
    b.WaitReady();
    EXPECT_EQ(b.Rdsr(), 0x00);
  }
  {
    Bench b("W25Q80");
    b.chip.Faults().wrongId = std::vector<uint8_t>{0x12, 0x34, 0x56};
    EXPECT_EQ(b.Cmd({0x9F}, 3), (std::vector<uint8_t>{0x12, 0x34, 0x56}));
  }
  {
    Bench b("W25Q80");
    // Each entry is an address, a bit mask and the level those bits are stuck at. At 0x10 bit 0
    // reads 1 although 0x00 was programmed; at 0x11 the erased 0xFF reads 0x7F.
    b.chip.Faults().stuckBits = {{0x10, 0x01, true}, {0x11, 0x80, false}};
    b.Program(0x10, {0x00});
    EXPECT_EQ(b.Read(0x10, 2), (std::vector<uint8_t>{0x01, 0x7F}));
  }
  {
    Bench b("W25Q80");
    b.chip.Faults().welNeverSets = true;
    b.Wren();
    EXPECT_EQ(b.Rdsr(), 0x00);
    b.Program(0, {0x00});
    // The program sent its write enable, but the latch did not take it, so the cell stays erased.
    EXPECT_EQ(b.Read(0, 1), (std::vector<uint8_t>{0xFF}));
  }
  {
    Bench b("W25Q80");
    b.chip.Faults().welStuck = true;
    b.Program(0, {0x00});  // write enable, program
    b.WaitReady();
    // Normally the end of the program clears the latch. Here neither that nor the write disable
    // below can.
    EXPECT_EQ(b.Rdsr(), 0x02);
    b.Cmd({0x04});
    EXPECT_EQ(b.Rdsr(), 0x02);
  }
}

TEST(SpiFlashChip, ContentsFilePersists) {
  auto dir = std::filesystem::temp_directory_path() /
             ("spi_chip_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  auto file = dir / "rom.bin";
  // A file left by an earlier run with the same seed would be loaded in place of an erased chip.
  std::filesystem::remove(file);
  {
    SpiFlashChip chip(*FindSpiPart("M25P05"), {}, file);
    EXPECT_EQ(chip.Contents()[0], 0xFF);  // missing file: erased
    chip.Select();
    chip.Transfer(0x06);
    chip.Deselect();
    chip.Select();
    // Program opcode, address 0 and two data bytes. Nothing saves explicitly: the chip is
    // destroyed at the end of this block, and the checks below rely on that having written the
    // file.
    for (uint8_t v : {0x02, 0x00, 0x00, 0x00, 0x55, 0xAA}) chip.Transfer(v);
    chip.Deselect();
  }
  EXPECT_EQ(std::filesystem::file_size(file), 0x10000u);
  SpiFlashChip again(*FindSpiPart("M25P05"), {}, file);
  EXPECT_EQ(again.Contents()[0], 0x55);
  EXPECT_EQ(again.Contents()[1], 0xAA);
  std::filesystem::remove_all(dir);
}

// The non-volatile status bits live in the part, so they outlive the process like the array:
// the status file beside the contents holds what the chip's own status writes left, and takes
// the place of the machine file's start values from then on.
TEST(SpiFlashChip, NonVolatileStatusBitsOutliveTheProcess) {
  auto dir =
      std::filesystem::temp_directory_path() /
      ("spi_status_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto entry = nlohmann::json::parse(R"({"part": "W25Q80", "contents": "rom.bin",
                                               "status": "0x04"})");
  // Reads the status with a real command, as software would, since these chips are built from JSON
  // and not by the bench.
  const auto status = [](SpiFlashChip& chip) {
    chip.Select();
    chip.Transfer(0x05);
    const uint8_t s = chip.Transfer(0);
    chip.Deselect();
    return s;
  };
  const auto command = [](SpiFlashChip& chip, std::vector<uint8_t> bytes) {
    chip.Select();
    for (uint8_t b : bytes) chip.Transfer(b);
    chip.Deselect();
  };
  {
    auto chip = SpiFlashChipFromJson(entry, dir, {});
    EXPECT_EQ(status(*chip), 0x04) << "the machine file's start value";
    // One write sets block protection, SRWD and quad enable at once; a second one without
    // write enable is refused and must not be what the next process sees.
    command(*chip, {0x06});
    // 0x9C is SRWD (0x80) plus the three protection bits (0x1C); the second byte, 0x02, is quad
    // enable.
    command(*chip, {0x01, 0x9C, 0x02});
    command(*chip, {0x01, 0x00, 0x00});
    EXPECT_EQ(chip->Stats().refused, 1u);
  }
  std::ifstream in(dir / "rom.bin.status");
  // The format is checked to the letter because files already on disk must stay readable.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "status 0x9C\nstatus2 0x02\n");
  // Closed before the removal below, since Windows does not delete a file that is held open.
  in.close();
  {
    auto chip = SpiFlashChipFromJson(entry, dir, {});
    EXPECT_EQ(status(*chip), 0x9C);
    EXPECT_EQ(chip->Status2(), 0x02);
  }
  // Without the file (a machine folder from before, or deleted) the start values hold again.
  std::filesystem::remove(dir / "rom.bin.status");
  {
    // This chip gets no status write, so its destruction must not create the file again.
    auto chip = SpiFlashChipFromJson(entry, dir, {});
    EXPECT_EQ(status(*chip), 0x04);
    EXPECT_EQ(chip->Status2(), 0x00);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "rom.bin.status")) << "nothing changed, nothing kept";
  // In turn: the second line is missing, a value does not fit in a byte, hex digits lack their 0x
  // prefix, there is a third line, and a line has an extra number.
  for (const char* bad : {"status 0x9C\n", "status 0x9C\nstatus2 0x100\n", "status 9C\nstatus2 0\n",
                          "status 1\nstatus2 2\nstatus3 3\n", "status 1 2\nstatus2 2\n"}) {
    std::ofstream(dir / "rom.bin.status") << bad;
    try {
      SpiFlashChipFromJson(entry, dir, {});
      ADD_FAILURE() << "accepted " << bad;
    } catch (const MachineError& e) {
      // The message must give the path, so the user knows which file to repair or delete.
      EXPECT_NE(std::string(e.what()).find((dir / "rom.bin.status").string()), std::string::npos)
          << e.what();
    }
  }
  std::filesystem::remove_all(dir);
}

// A contents file is the chip itself: one of another size is refused with its name, and a
// name that points at an endless device is read no further than the chip's size.
TEST(SpiFlashChip, ContentsFileOfAnotherSizeIsRefused) {
  auto dir = std::filesystem::temp_directory_path() /
             ("spi_size_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Loads the file and destroys the chip at once, so the size check after a refused load also
  // covers a write-back that should not happen.
  const auto load = [&](const std::string& file) {
    SpiFlashChip chip(*FindSpiPart("M25P05"), {},
                      file.empty() ? dir / "rom.bin" : std::filesystem::path(file));
  };
  struct Row {
    const char* name;
    size_t bytes;
    const char* message;
  };
  // The longer file is just one byte too big. Its message says "more than" because reading stops
  // once the chip's size is exceeded, so the true length is not known.
  for (const Row& row :
       {Row{"shorter", 0x1000, ": 4096 bytes, but the chip holds 65536"},
        Row{"longer", 0x10001, ": more than 65536 bytes, but the chip holds 65536"},
        Row{"empty", 0, ": 0 bytes, but the chip holds 65536"}}) {
    SCOPED_TRACE(row.name);
    std::ofstream(dir / "rom.bin", std::ios::binary) << std::string(row.bytes, 'x');
    try {
      load("");
      ADD_FAILURE() << "accepted";
    } catch (const MachineError& e) {
      // A search anchored at position 0 that returns 0 means "starts with", so the message may go
      // on after the expected text.
      EXPECT_EQ(std::string(e.what()).rfind(
                    "contents file " + (dir / "rom.bin").string() + row.message, 0),
                0u)
          << e.what();
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "rom.bin"), row.bytes) << "left as it was";
  }
  // The exact size is accepted whatever the bytes are, which ties the refusals above to the length
  // alone.
  std::ofstream(dir / "rom.bin", std::ios::binary) << std::string(0x10000, 'x');
  EXPECT_NO_THROW(load(""));
#ifndef _WIN32
  // This device does not end, so the load has to stop by its own count.
  EXPECT_THROW(load("/dev/zero"), MachineError);
#endif
  std::filesystem::remove_all(dir);
}

TEST(SpiFlashChipJson, BuildsNamedOrDescribedParts) {
  uint64_t now = 0;
  // The part name is matched without regard to case. The status given here replaces the power-up
  // protection this part would otherwise start with.
  auto named = SpiFlashChipFromJson(nlohmann::json::parse(R"({
      "part": "sst25vf020b", "status": "0x00", "write_protect": true,
      "times_ns": {"page_program": 5, "chip_erase": 7},
      "faults": {"wrong_id": ["0x01", 2], "stuck_bits": [{"address": "0x10", "mask": 1, "value": 1}]}})"),
                                    ".", [&] { return now; });
  EXPECT_EQ(named->Part().name, "SST25VF020B");
  EXPECT_EQ(named->Part().pageProgramNs, 5u);
  // The one chip_erase time applies to opcode 0x60 as well, while the 4 KiB erase below keeps its
  // catalogue time.
  EXPECT_EQ(named->Part().Erase(0x60)->timeNs, 7u);
  EXPECT_EQ(named->Part().Erase(0x20)->timeNs, 18 * kMs);
  EXPECT_EQ(named->Status(), 0x00);
  // Numbers may be given as hex strings or as plain JSON numbers, even mixed in one list.
  EXPECT_EQ(*named->Faults().wrongId, (std::vector<uint8_t>{1, 2}));
  ASSERT_EQ(named->Faults().stuckBits.size(), 1u);

  // A part that is not in the catalogue can be described by its ID and size alone; it then answers
  // 0x9F.
  auto described = SpiFlashChipFromJson(
      nlohmann::json::parse(R"({"id": ["0xEF", "0x40", "0x15"], "size": "0x200000"})"), ".", {});
  EXPECT_EQ(described->Part().size, 0x200000u);
  described->Select();
  std::vector<uint8_t> id;
  described->Transfer(0x9F);
  for (int i = 0; i < 3; ++i) id.push_back(described->Transfer(0));
  described->Deselect();
  EXPECT_EQ(id, (std::vector<uint8_t>{0xEF, 0x40, 0x15}));

  // Covers an unknown name, a name together with an ID, a size of 1000, an empty ID, an unknown
  // key, a read_id command that is not accepted, and a stuck bit at 0x10000, one past the last
  // byte of a 64 KiB part.
  for (const char* bad :
       {R"({"part": "NOSUCH"})", R"({"part": "W25Q80", "id": [1]})",
        R"({"id": [1, 2], "size": 1000})", R"({"id": [], "size": 4096})",
        R"({"part": "W25Q80", "colour": 1})", R"({"id": [1], "size": 4096, "read_id": "0x4B"})",
        R"({"part": "M25P05", "faults": {"stuck_bits": [{"address": "0x10000"}]}})"}) {
    EXPECT_THROW(SpiFlashChipFromJson(nlohmann::json::parse(bad), ".", {}), MachineError) << bad;
  }
}

}  // namespace
}  // namespace sim
