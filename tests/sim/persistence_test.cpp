#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "sim/backing_file.h"
#include "sim/json_util.h"
#include "sim/machine.h"
#include "support/driver_records.h"

namespace {

// A device kind whose BAR 0 is a chip kept in a contents file, written the way a board
// model keeps its flash.
class FileChip : public sim::PciFunction {
 public:
  explicit FileChip(std::filesystem::path path)
      : PciFunction(0x1234, 0x5678, 0x058000), file_(std::move(path), 0x1000) {
    DefineBar(0, 0x1000);
  }
  uint32_t BarRead(int, uint64_t offset, unsigned width) override {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= uint32_t(file_.Data()[offset + i]) << (8 * i);
    return v;
  }
  void BarWrite(int, uint64_t offset, unsigned width, uint32_t value) override {
    for (unsigned i = 0; i < width; ++i) file_.Data()[offset + i] = uint8_t(value >> (8 * i));
    file_.MarkDirty();
  }
  void Flush() override { file_.Flush(); }

 private:
  sim::BackingFile file_;
};

const bool registered = [] {
  sim::RegisterDeviceKind("file_chip", [](const sim::DeviceConfig& c) {
    return std::make_unique<FileChip>(c.Resolve(sim::GetString(c.entry, "contents", "chip.bin")));
  });
  return true;
}();

const char* kMachine = R"({"devices": [{"kind": "file_chip", "contents": "chip.bin",
                                        "bar_address": {"0": "0xD0000000"}}]})";

std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(Persistence, WhatOneMachineProgramsTheNextReadsBack) {
  const auto dir = simtest::TempDir("persistence");
  {
    simtest::OpenMachine m(kMachine, dir);
    auto view =
        m.services.apertures->View(simtest::Map(m.driver(), 0xD0000000, 0x1000)->view, 0x1000);
    EXPECT_EQ(view->Read32(0x10), 0xFFFFFFFFu) << "a new chip is erased";
    view->Write32(0x10, 0xCAFEF00D);
    m.driver().Close();  // closing the driver writes the contents back
    EXPECT_EQ(simtest::Le32(FileBytes(dir / "chip.bin"), 0x10), 0xCAFEF00Du);
    m.driver().Open();
    view->Write8(0x20, 0x42);
  }  // destruction flushes the rest
  {
    simtest::OpenMachine m(kMachine, dir);
    auto view =
        m.services.apertures->View(simtest::Map(m.driver(), 0xD0000000, 0x1000)->view, 0x1000);
    EXPECT_EQ(view->Read32(0x10), 0xCAFEF00Du);
    EXPECT_EQ(view->Read8(0x20), 0x42);
  }
  EXPECT_EQ(FileBytes(dir / "chip.bin").size(), 0x1000u);
  EXPECT_FALSE(std::filesystem::exists(dir / "chip.bin.tmp"));
}

// A file of another size is no image of the chip: refused, and left as it was.
TEST(Persistence, BackingFileOfAnotherSizeIsRefused) {
  const auto dir = simtest::TempDir("backing");
  std::ofstream(dir / "short.bin", std::ios::binary) << "AB";
  EXPECT_THROW(sim::BackingFile(dir / "short.bin", 4, 0xEE), sim::MachineError);
  EXPECT_EQ(FileBytes(dir / "short.bin").size(), 2u);
  sim::BackingFile own(dir / "short.bin", 0);
  EXPECT_EQ(own.Size(), 2u);
  EXPECT_FALSE(own.Dirty());
}

TEST(Persistence, MachineFromTheEnvironmentIsInstalled) {
  const auto dir = simtest::TempDir("environment");
  std::ofstream(dir / "pc.json") << R"({"system": {"architecture": 0}, "devices": [
      {"kind": "file_chip"}]})";
  const std::string path = (dir / "pc.json").string();
#ifdef _WIN32
  _putenv_s("ROMFORGE_MACHINE", path.c_str());
#else
  setenv("ROMFORGE_MACHINE", path.c_str(), 1);
#endif
  std::string error;
  ASSERT_TRUE(sim::InstallMachineFromEnvironment(&error)) << error;
  EXPECT_EQ(platform::Current().system->NativeArchitecture(), 0);
  ASSERT_TRUE(platform::Current().driver->Open());
  EXPECT_EQ(simtest::ConfigRead(*platform::Current().driver, 1, 0, 0, 0, 4), 0x56781234u);
  sim::UninstallMachine();
  EXPECT_TRUE(std::filesystem::exists(dir / "chip.bin")) << "contents beside the machine file";
  EXPECT_FALSE(platform::Current().driver->Open());

  std::ofstream(dir / "pc.json") << "{ not json";
  EXPECT_FALSE(sim::InstallMachineFromEnvironment(&error));
  EXPECT_NE(error.find("machine description"), std::string::npos) << error;
}

}  // namespace
