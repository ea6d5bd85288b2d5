// The SiI1930 firmware updater through the flash context, on a graphics board that carries the
// simulated controller and the pads of its reset and program lines. The built-in table names
// no board with this ROM type, so a text type table brings the board to it. The bus is
// flashtest::I2cStandIn (support/i2c_standin.h), which stands in for the GPIO I2C bus: it
// makes each bus Write / Read the transfer the bit-banged bus would make of it.
#include "flash/backends/sii1930_update.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "flash/backends/backends.h"
#include "flash/flash_context.h"
#include "sim/board/gpu_board.h"
#include "sim/sii1930/controller.h"
#include "support/flash_fixture.h"
#include "support/i2c_standin.h"
#include "support/sim_pc.h"

namespace {

using flash::CFlash;
using flash::CSii1930Updater;

const char kTable[] =
    "type_table 6\n"
    "type_table_entry2 0 0 \"SiI 1930\" type_sii1930 4000 1 1 2\n"
    "asic \"Panel Bridge\" class_9 6 0 0 0 0\n"
    "det_pcicmp 2 ffff 7100 7100 det_pass\n"
    "i2c_table 2\n"
    "i2c_info a 1 80 1 80\n";

// A VBIOS image whose tables name the controller's reset and program pads: the controller
// object's GPIO control record picks entries `resetEntry` and `programEntry` of the GPIO pin
// table, which hold the pin identifiers.
struct Vbios {
  uint8_t resetEntry = 2, programEntry = 5;
  uint8_t resetId = 3, programId = 4;
  bool signature = true, marker = true, controller = true, gpioRecord = true;
  uint16_t record = 0x380;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> v(0x800, 0);
    auto put16 = [&](size_t at, uint16_t w) {
      v[at] = uint8_t(w);
      v[at + 1] = uint8_t(w >> 8);
    };
    if (signature) put16(0, 0xAA55);
    put16(0x48, 0x100);  // ROM header
    if (marker) std::memcpy(&v[0x104], "KELP", 4);
    put16(0x120, 0x200);  // data-table directory
    put16(0x230, 0x300);  // object table
    put16(0x21C, 0x400);  // GPIO pin table
    put16(0x30A, 0x340);  // object list
    v[0x340] = 3;
    put16(0x344, 0x1000);  // another object first
    put16(0x348, 0x500);
    put16(0x34C, controller ? 0x2111 : 0x2112);
    put16(0x350, record);
    v[0x380] = 1;  // not a GPIO control record
    v[0x384] = gpioRecord ? 9 : 2;
    v[0x388] = resetEntry;
    v[0x38A] = programEntry;
    v[0x400 + 4 * resetEntry + 2] = resetId;
    v[0x400 + 4 * programEntry + 2] = programId;
    return v;
  }
};

// The board's ROM read a byte at a time through the ROM index/data pair (the data register
// moves the index on), as the board's ROM controller shows it.
class RomIndexPair final : public sim::RegisterBlock {
 public:
  explicit RomIndexPair(const std::vector<uint8_t>& rom) : rom_(rom) {}
  bool Claims(uint32_t offset) const override { return offset == 0xA8 || offset == 0xAC; }
  uint32_t Read32(uint32_t offset) override {
    if (offset == 0xA8) return index_;
    return index_ < rom_.size() ? rom_[index_++] : 0xFF;
  }
  void Write32(uint32_t offset, uint32_t value) override {
    if (offset == 0xA8) index_ = value;
  }

 private:
  const std::vector<uint8_t>& rom_;
  uint32_t index_ = 0;
};

struct BoardSetup {
  std::string pins = R"({"set": "a", "reset": 3, "program": 4})";
  std::string faults = "{}";
  uint32_t strap = 8;          // register 0xC: bit 3 set
  bool imageInRom = true;      // the ROM window and the index/data pair show the image
  bool imageInLegacy = false;  // the legacy video-BIOS area holds it
  Vbios vbios;
};

std::string ByteList(const std::vector<uint8_t>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s + "]";
}

class SiiBoard {
 public:
  explicit SiiBoard(const BoardSetup& s = {}) {
    std::string rom =
        s.imageInRom ? R"("rom": {"size": "0x10000", "bytes": )" + ByteList(s.vbios.Bytes()) + "}, "
                     : "";
    std::string device = R"([{"kind": "gpu", "device_id": "0x7100", )" + rom +
                         R"("registers": {"0xC": ")" + std::to_string(s.strap) +
                         R"("}, "sii1930": {"version": "0x1234", "pins": )" + s.pins +
                         R"(, "faults": )" + s.faults + "}}]";
    pc = std::make_unique<flashtest::SimPc>(device, kTable);
    board = pc->Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
    if (s.imageInRom) board->AddBlock(std::make_unique<RomIndexPair>(board->Rom()));
    if (s.imageInLegacy) {
      auto bytes = s.vbios.Bytes();
      pc->Machine().MemoryWriteBlock(0xC0000, bytes.data(), bytes.size());
    }
    sim::VirtualClock& clock = pc->Machine().Clock();
    sim::ClockCosts costs = clock.Costs();
    costs.counterReadNs = 100000;  // long waits stay quick in real time
    clock.SetCosts(costs);

    UseBus(0xB0);
    sii = static_cast<CSii1930Updater*>(flash::Backends()->sii1930.get());

    EXPECT_TRUE(pc->Select());
    EXPECT_TRUE(CFlash::OpenAccess(Ctx()));
    EXPECT_EQ(Ctx().romType, uint32_t(flash::TYPE_SII1930));
  }

  // The bus in place of the GPIO I2C back-end, sending to the 8-bit write address `address`.
  void UseBus(uint8_t address) {
    flash::BackendSet& b = *flash::Backends();
    auto standIn = std::make_unique<flashtest::I2cStandIn>(&Ctx(), *board->Sii(), address,
                                                           pc->Machine().Clock());
    bus = standIn.get();
    b.gpioI2c = std::move(standIn);
    b.sii1930->bus = bus;
  }
  CFlash& Ctx() { return pc->Ctx(); }
  sim::Sii1930& Controller() { return *board->Sii(); }
  uint64_t NowMs() { return pc->Machine().Clock().NowNs() / 1000000; }

  std::unique_ptr<flashtest::SimPc> pc;
  sim::GpuBoard* board = nullptr;
  flashtest::I2cStandIn* bus = nullptr;
  CSii1930Updater* sii = nullptr;
};

std::vector<uint8_t> Firmware(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 13 + (i >> 7) + 1);
  return v;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Sii1930Checksum, IsAdler32OfTheBytes) {
  const char* text = "Wikipedia";
  EXPECT_EQ(CSii1930Updater::Adler32(reinterpret_cast<const uint8_t*>(text), 9), 0x11E60398u);
  EXPECT_EQ(CSii1930Updater::Adler32(reinterpret_cast<const uint8_t*>("abc"), 3), 0x024D0127u);
  EXPECT_EQ(CSii1930Updater::Adler32(nullptr, 0), 1u);
  // Long runs of 0xFF are where sums that are reduced too late overflow.
  std::vector<uint8_t> ff(100000, 0xFF);
  EXPECT_EQ(CSii1930Updater::Adler32(ff.data(), ff.size()), sim::Adler32Of(ff.data(), ff.size()));
}

TEST(Sii1930Pins, MapPinType) {
  const int32_t cases[][2] = {{18, 1},  {19, 0},  {20, 5},  {21, 4}, {22, 2},  {23, 3},
                              {24, 16}, {25, 18}, {26, 17}, {27, 8}, {30, 11}, {34, 15},
                              {35, 35}, {40, 40}, {17, 17}, {0, 0}};
  for (auto& c : cases) EXPECT_EQ(CSii1930Updater::MapPinType(c[0]), c[1]) << c[0];
}

TEST(Sii1930Pins, FindPinsReadsOnlyTheImage) {
  auto ctx = flashtest::MakeContext();
  CSii1930Updater sii(ctx.get(), nullptr);
  struct Case {
    const char* name;
    Vbios vbios;
    size_t size;  // bytes of the image handed over (0: all)
    bool found;
  };
  Vbios noSignature, noMarker, noController, noRecord, zeroRecord;
  noSignature.signature = false;
  noMarker.marker = false;
  noController.controller = false;
  noRecord.gpioRecord = false;
  zeroRecord.record = 0;
  const Case cases[] = {
      {"good", Vbios{}, 0, true},
      {"no 0xAA55", noSignature, 0, false},
      {"no marker", noMarker, 0, false},
      {"no controller object", noController, 0, false},
      {"no GPIO control record", noRecord, 0, false},
      {"record offset 0", zeroRecord, 0, false},
      // The tables point past the end of what was read: nothing is read there.
      {"image ends inside the pin table", Vbios{}, 0x40B, false},
      {"image ends before the object list", Vbios{}, 0x320, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.vbios.Bytes();
    if (c.size) bytes.resize(c.size);
    // An exact-size copy on the heap: a read past it is a fault the sanitizer sees.
    std::unique_ptr<uint8_t[]> image(new uint8_t[bytes.size()]);
    std::memcpy(image.get(), bytes.data(), bytes.size());
    sii.resetPin = sii.programPin = -1;
    EXPECT_EQ(sii.FindPins(image.get(), bytes.size()), c.found);
    EXPECT_EQ(sii.resetPin, c.found ? 3 : -1);
    EXPECT_EQ(sii.programPin, c.found ? 4 : -1);
  }
  // A pin already known stays.
  auto bytes = Vbios{}.Bytes();
  sii.resetPin = 9;
  sii.programPin = -1;
  ASSERT_TRUE(sii.FindPins(bytes.data(), bytes.size()));
  EXPECT_EQ(sii.resetPin, 9);
  EXPECT_EQ(sii.programPin, 4);
}

TEST(Sii1930Update, VersionProbeEnablesThePadsAndProgramsNothing) {
  SiiBoard b;
  testing::internal::CaptureStdout();
  EXPECT_EQ(flash::ReadFirmwareVersion(b.Ctx()), 0x1234);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Result 18\nResult 18\n");  // pads 3 and 4 in both enable registers
  EXPECT_EQ(b.sii->resetPin, 3);
  EXPECT_EQ(b.sii->programPin, 4);
  EXPECT_FALSE(b.Controller().ProgrammingMode());
  EXPECT_TRUE(b.bus->WritesTo(0x40).empty());
  EXPECT_EQ(b.Controller().CommandsStarted(), 0u);
  // Read touches nothing.
  b.bus->transfers.clear();
  std::vector<uint8_t> buf(0x100);
  EXPECT_EQ(CFlash::Read(b.Ctx(), 0, buf.size(), buf.data()), buf.size());
  EXPECT_TRUE(b.bus->transfers.empty());
}

TEST(Sii1930Update, FirmwareDownloadInChunks) {
  SiiBoard b;
  // What the flash held before: the erase reaches 255 sectors, not the last one.
  std::fill(b.Controller().Flash().begin(), b.Controller().Flash().end(), uint8_t(0));
  std::vector<uint8_t> fw = Firmware(1979);  // chunks of 1024 and 955 (last piece 3 bytes)
  flashtest::DebugCapture debug(b.Ctx());
  b.Ctx().debugLevel = 1;

  testing::internal::CaptureStdout();
  EXPECT_EQ(CFlash::Write(b.Ctx(), 0, 1024, fw.data()), 1024u);
  EXPECT_TRUE(b.Controller().ProgrammingMode());  // held until the finishing call
  EXPECT_EQ(CFlash::Write(b.Ctx(), 1024, fw.size() - 1024, fw.data()), fw.size() - 1024);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(b.Ctx().lastOk, 1);
  EXPECT_NE(debug.Text().find("  3BB/3BB bytes written\n"), std::string::npos);

  EXPECT_EQ(Count(out, "\nBegin Erasing\n"), 1u);
  EXPECT_NE(out.find("\rSII1930 SST ROM Sector Retry 1 [R_VAL FF]\n"), std::string::npos);
  EXPECT_NE(out.find("\rSII1930 SST ROM Sector 0 of 255 - Erased (Ret Val #4 Result=1)"),
            std::string::npos);
  EXPECT_NE(out.find("\rSII1930 SST ROM Sector 254 of 255 - Erased (Ret Val #4 Result=1)"),
            std::string::npos);
  EXPECT_EQ(out.find("Sector 255 of"), std::string::npos);
  EXPECT_NE(out.find("\r Bytes Written 1024\n"), std::string::npos);
  EXPECT_NE(out.find("\r Bytes Written 955\n"), std::string::npos);

  const auto& flashBytes = b.Controller().Flash();
  EXPECT_TRUE(std::equal(fw.begin(), fw.end(), flashBytes.begin()));
  EXPECT_EQ(flashBytes[fw.size()], 0xFF);
  EXPECT_EQ(flashBytes[0x7F7F], 0xFF);
  EXPECT_EQ(flashBytes[0x7F80], 0x00);  // sector 255 untouched

  // Every piece is one 14-byte block; a full piece carries 0x0B, the 3-byte tail 0x3B.
  auto blocks = b.bus->WritesTo(0x40);
  ASSERT_EQ(blocks.size(), 128u + 120u);
  EXPECT_EQ(blocks.front().bytes[9], 0x0B);
  const auto& tail = blocks.back().bytes;
  EXPECT_EQ(tail, (std::vector<uint8_t>{fw[1976], fw[1977], fw[1978], fw[1971], fw[1972], fw[1973],
                                        fw[1974], fw[1975], 0, 0x3B, 0xB8, 0x07, 0, 0}));

  // The check step: the controller's sum against the host's, both Adler-32.
  uint64_t before = b.NowMs();
  uint32_t device = flash::RomChecksum(b.Ctx(), 0, fw.size(), nullptr);
  EXPECT_EQ(device, flash::RomChecksum(b.Ctx(), 0, fw.size(), fw.data()));
  EXPECT_EQ(device, sim::Adler32Of(fw.data(), fw.size()));
  EXPECT_GE(b.NowMs() - before, 20u + 1800u + 1800u);

  // Finishing: the controller commits, the program line goes high and reset is pulsed.
  testing::internal::CaptureStdout();
  EXPECT_EQ(CFlash::Write(b.Ctx(), 0xFFFF, 955, fw.data()), 955u);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(b.bus->WritesTo(0x40).back().bytes[9], 0x07);
  EXPECT_EQ(b.Controller().FinishedUpdates(), 1u);
  EXPECT_EQ(b.Controller().Restarts(), 1u);
  EXPECT_FALSE(b.Controller().ProgrammingMode());
  EXPECT_FALSE(b.Controller().InReset());
}

TEST(Sii1930Update, DeviceChecksumWaitsByTheRangeLength) {
  SiiBoard b;
  testing::internal::CaptureStdout();
  flash::ReadFirmwareVersion(b.Ctx());
  CFlash::Write(b.Ctx(), 0x100, 8, Firmware(0x108).data());  // into programming mode
  testing::internal::GetCapturedStdout();
  b.bus->transfers.clear();
  b.sii->DeviceChecksum(0, 2048);
  const auto& t = b.bus->transfers;
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].bytes, (std::vector<uint8_t>{0x00, 0x40, 0xFF, 0x47}));
  EXPECT_EQ(t[1].bytes, (std::vector<uint8_t>{0x82}));
  uint64_t waitedMs = (t[2].atNs - t[1].atNs) / 1000000;
  EXPECT_GE(waitedMs, 5400u);
  EXPECT_LT(waitedMs, 5410u);
}

// Where the pins come from decides the pad registers; the controller only reaches programming
// mode when the program line it is wired to goes low, so each case programs a piece.
TEST(Sii1930Update, PinRegisterSets) {
  struct Case {
    const char* name;
    std::string pins;  // the board's wiring
    uint32_t strap;
    bool inRom, inLegacy;
    int32_t givenReset, givenProgram;  // -1: from the image
    uint8_t imageReset, imageProgram;
    int32_t resetPin, programPin;  // what the updater keeps
  };
  const Case cases[] = {
      {"given, strap 1", R"({"set": "a", "reset": 7, "program": 14})", 8, true, false, 7, 14, 0, 0,
       7, 14},
      {"given, strap 0", R"({"set": "b", "reset": 7, "program": 14})", 0, true, false, 7, 14, 0, 0,
       7, 14},
      {"image, low pins", R"({"set": "a", "reset": 3, "program": 4})", 0, true, false, -1, -1, 3, 4,
       3, 4},
      {"image, pins 20 and 21", R"({"set": "b", "reset": 5, "program": 4})", 8, true, false, -1, -1,
       20, 21, 5, 4},
      {"image, low program pin, aperture", R"({"set": "a", "reset": 20, "program": 4})", 8, true,
       false, -1, -1, 20, 4, 20, 4},
      {"image, low program pin, legacy area", R"({"set": "b", "reset": 20, "program": 4})", 8,
       false, true, -1, -1, 20, 4, 20, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardSetup s;
    s.pins = c.pins;
    s.strap = c.strap;
    s.imageInRom = c.inRom;
    s.imageInLegacy = c.inLegacy;
    s.vbios.resetId = c.imageReset;
    s.vbios.programId = c.imageProgram;
    SiiBoard b(s);
    b.Ctx().resetPin = uint32_t(c.givenReset);
    b.Ctx().programPin = uint32_t(c.givenProgram);
    std::vector<uint8_t> fw = Firmware(0x110);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CFlash::Write(b.Ctx(), 0x100, 16, fw.data()), 16u);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(b.sii->resetPin, c.resetPin);
    EXPECT_EQ(b.sii->programPin, c.programPin);
    EXPECT_TRUE(std::equal(fw.begin() + 0x100, fw.end(), b.Controller().Flash().begin() + 0x100));
  }
}

TEST(Sii1930Update, ImageWithoutControllerEndsInAShortWrite) {
  BoardSetup s;
  s.vbios.controller = false;
  SiiBoard b(s);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CFlash::Write(b.Ctx(), 0, 16, Firmware(16).data()), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(b.Ctx().lastOk, 0);
  EXPECT_EQ(b.Ctx().error, 1);
  EXPECT_EQ(b.sii->resetPin, -1);
  EXPECT_EQ(b.sii->programPin, -1);
  EXPECT_TRUE(b.bus->transfers.empty());
  // The pads the image was read through are as they were.
  EXPECT_EQ(b.board->RegisterRead(0x1C0), 0u);
}

struct FaultCase {
  const char* name;
  const char* faults;
  uint64_t start, length;
  const char* line;  // on standard output
};

// Each controller fault ends in a short count (never the full one) and the failure line.
TEST(Sii1930Update, ControllerFaultsEndShort) {
  const FaultCase cases[] = {
      {"erase never ends", R"({"stuck_command": "0x81"})", 0, 16,
       "\nSII1930 SST ROM Sector 0  - unable to erase (Ret Val #ff Result=1)\n"},
      {"program never ends", R"({"stuck_command": "0x0B"})", 0x100, 16,
       "\nWriting Failed. Result = 0 Tempbuff =0. Retry=E\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardSetup s;
    s.faults = c.faults;
    SiiBoard b(s);
    std::vector<uint8_t> fw = Firmware(0x110);
    testing::internal::CaptureStdout();
    uint64_t n = CFlash::Write(b.Ctx(), c.start, c.length, fw.data());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(n, c.length);
    EXPECT_EQ(b.Ctx().lastOk, 0);
    EXPECT_EQ(b.Ctx().error, 1);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

TEST(Sii1930Update, ChecksumFaults) {
  for (const char* faults : {R"({"checksum_mismatch": true})", R"({"stuck_command": "0x82"})"}) {
    SCOPED_TRACE(faults);
    BoardSetup s;
    s.faults = faults;
    SiiBoard b(s);
    std::vector<uint8_t> fw = Firmware(64);
    testing::internal::CaptureStdout();
    ASSERT_EQ(CFlash::Write(b.Ctx(), 0, fw.size(), fw.data()), fw.size());
    testing::internal::GetCapturedStdout();
    uint32_t device = flash::RomChecksum(b.Ctx(), 0, fw.size(), nullptr);
    EXPECT_NE(device, flash::RomChecksum(b.Ctx(), 0, fw.size(), fw.data()));
  }
}

TEST(Sii1930Update, FinishThatNeverEndsIsAFailureAndReleasesThePads) {
  BoardSetup s;
  s.faults = R"({"stuck_command": "0x07"})";
  SiiBoard b(s);
  std::vector<uint8_t> fw = Firmware(16);
  testing::internal::CaptureStdout();
  ASSERT_EQ(CFlash::Write(b.Ctx(), 0x100, 0, fw.data()), 0u);  // nothing to program
  uint64_t before = b.NowMs();
  uint64_t n = CFlash::Write(b.Ctx(), 0xFFFF, 16, fw.data());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(n, 0u);  // a short count, not one the context would take for success
  EXPECT_EQ(b.Ctx().lastOk, 0);
  EXPECT_GE(b.NowMs() - before, 700u * 500u);
  EXPECT_FALSE(b.Controller().ProgrammingMode());
  EXPECT_EQ(b.Controller().Restarts(), 0u);
  // Both enable registers as this call found them: enabled by the call before.
  EXPECT_EQ(b.board->RegisterRead(0x198), 0x18u);
  EXPECT_EQ(b.board->RegisterRead(0x1A0), 0x18u);
}

TEST(Sii1930Update, NoControllerOnTheBus) {
  SiiBoard b;
  b.UseBus(0xA0);  // nothing answers there
  testing::internal::CaptureStdout();
  EXPECT_EQ(flash::ReadFirmwareVersion(b.Ctx()), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(b.sii->DeviceChecksum(0, 16), 0u);
}

}  // namespace
