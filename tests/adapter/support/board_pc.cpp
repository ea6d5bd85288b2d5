#include "support/board_pc.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "flash/backends/backends.h"
#include "flash/token_reader.h"
#include "hwaccess/hwaccess.h"

namespace cmdtest {

std::string SpiGpu(const std::string& deviceId, const std::string& part, const std::string& engine,
                   const std::string& extra, const std::string& chipExtra) {
  return R"({"kind": "gpu", "device_id": ")" + deviceId + "\"" + (extra.empty() ? "" : ", ") +
         extra + R"(, "spi": {"engine": ")" + engine + R"(", "chip": {"part": ")" + part + "\"" +
         (chipExtra.empty() ? "" : ", ") + chipExtra +
         R"(}}, "smu": {}, "gfx_off": false, "shader_arrays": []})";
}

BoardPc::BoardPc(const std::string& devices, const char* typeTable) {
  machine_ = sim::Machine::FromJson("{\"devices\": " + devices + "}",
                                    std::filesystem::temp_directory_path());
  // A slow bus keeps the status polls of long erases few.
  sim::ClockCosts costs = machine_->Clock().Costs();
  costs.accessNs = 10000;
  machine_->Clock().SetCosts(costs);
  services_ = std::make_unique<platform::ScopedServices>(machine_->Services());
  OpenHardwareAccess();
  if (typeTable) {
    flash::StringTextStream stream(typeTable);
    flashcmd::CFlashCmd::Init(cmd_, &stream);
  } else {
    flashcmd::CFlashCmd::Init(cmd_);
  }
  cmd_.out = &sink_;
  // Test processes run side by side: the name is unique across them too.
  static std::atomic<int> serial{0};
  static const unsigned process = std::random_device{}();
  debugPath_ =
      std::filesystem::temp_directory_path() /
      ("romforge-cmd-test-" + std::to_string(process) + "-" + std::to_string(serial++) + ".dbg");
  std::filesystem::remove(debugPath_);
  cmd_.flash->debugLevel = 1;
  cmd_.flash->debugPath = debugPath_.string();
}

BoardPc::~BoardPc() {
  flashcmd::CFlashCmd::Destroy(cmd_);
  CloseHardwareAccess();
  services_.reset();
  machine_.reset();
  std::error_code ec;
  std::filesystem::remove(debugPath_, ec);
}

sim::GpuBoard& BoardPc::Board(std::uint8_t bus) {
  return *machine_->FunctionAs<sim::GpuBoard>({bus, 0, 0});
}

std::string BoardPc::DebugText() const {
  std::ifstream in(debugPath_, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // Text-mode files on Windows end their lines with CR LF.
  std::string text;
  for (const char c : s.str())
    if (c != '\r') text += c;
  return text;
}

ScopedBaseEngine::ScopedBaseEngine(std::unique_ptr<flash::CRomSwSpi> engine) {
  flash::BackendSet& backends = *flash::Backends();
  engine->row = backends.engineA->row;
  kept_ = std::move(backends.engineA);
  backends.engineA = std::move(engine);
}

ScopedBaseEngine::~ScopedBaseEngine() {
  if (flash::BackendSet* backends = flash::Backends()) backends->engineA = std::move(kept_);
}

}  // namespace cmdtest
