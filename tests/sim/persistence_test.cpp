#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "sim/backing_file.h"
#include "sim/json_util.h"
#include "sim/machine.h"
#include "sim/status_file.h"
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
  std::vector<std::filesystem::path> Flush() override {
    if (file_.Flush()) return {};
    return {file_.Path()};
  }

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

#if !defined(_WIN32)
std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A write-back that fails half way (here at a file-size limit, as on a full disk) leaves the
// old contents and status files whole and no temporary file, and the machine names the file it
// could not write. The limit is set in a child process only.
TEST(Persistence, FailedWriteBackKeepsTheOldFilesAndNamesThem) {
  const auto dir = simtest::TempDir("write-back");
  const std::vector<uint8_t> old(0x1000, 0x42);
  std::ofstream(dir / "chip.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(old.data()), std::streamsize(old.size()));
  const std::string oldStatus = "status 0x00\nstatus2 0x00\n";
  std::ofstream(dir / "chip.bin.status", std::ios::binary) << oldStatus;
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    bool ok = !sim::SaveStatusFile(dir / "chip.bin.status", {0x9C, 0x02});
    simtest::OpenMachine m(kMachine, dir);
    auto view =
        m.services.apertures->View(simtest::Map(m.driver(), 0xD0000000, 0x1000)->view, 0x1000);
    view->Write32(0x10, 0xCAFEF00D);
    m.driver().Close();  // the close's write-back fails without a word ...
    // ... and the machine still has the contents to write, and names the file.
    ok = ok && m.machine->Flush() == std::vector<std::filesystem::path>{dir / "chip.bin"};
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(FileBytes(dir / "chip.bin"), old);
  const std::vector<uint8_t> kept = FileBytes(dir / "chip.bin.status");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), oldStatus);
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"chip.bin", "chip.bin.status"}));
}
#endif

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
