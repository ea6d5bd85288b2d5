#include "spi_board.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace spitest {
namespace {

// The machine-file name of a ROM_SW register set.
const char* EngineName(const sim::RomSwRegisters& r) {
  for (const auto& [name, s] : sim::RomSwRegisterSets())
    if (s.padMask == r.padMask && s.romCtl == r.romCtl && s.swCntl == r.swCntl &&
        s.swData == r.swData && s.readBit == r.readBit && s.inSmn == r.inSmn)
      return name;
  throw std::logic_error("SpiBoard: a register set without a machine-file name");
}

}  // namespace

std::string SpiBoard::DeviceJson(const std::string& gpuKeys, const sim::SpiPart& part,
                                 std::optional<sim::RomSwRegisters> regs) {
  nlohmann::json spi = {{"engine", regs ? EngineName(*regs) : "pins"},
                        {"chip", {{"part", part.name}}}};
  return R"({"kind": "gpu", )" + gpuKeys + R"(, "spi": )" + spi.dump() +
         R"(, "smu": {}, "gfx_off": false, "shader_arrays": []})";
}

SpiBoard::SpiBoard(const std::string& gpuKeys, const sim::SpiPart& part,
                   std::optional<sim::RomSwRegisters> regs, const char* typeTableText) {
  Build("[" + DeviceJson(gpuKeys, part, regs) + "]", typeTableText);
}

SpiBoard::SpiBoard(const std::filesystem::path& machineFile, const char* typeTableText) {
  std::ifstream in(machineFile);
  if (!in) throw std::runtime_error("SpiBoard: cannot read " + machineFile.string());
  nlohmann::json machine = nlohmann::json::parse(in);
  nlohmann::json& devices = machine.at("devices");
  // The simulated PC builds its machine in the temporary folder.
  for (auto& device : devices) {
    auto spi = device.find("spi");
    if (spi == device.end() || !spi->contains("chip") || !(*spi)["chip"].contains("contents"))
      continue;
    std::filesystem::path contents = (*spi)["chip"]["contents"].get<std::string>();
    if (contents.is_relative()) contents = machineFile.parent_path() / contents;
    (*spi)["chip"]["contents"] = contents.string();
  }
  Build(devices.dump(), typeTableText);
}

void SpiBoard::Build(const std::string& devices, const char* typeTableText) {
  pc_ = std::make_unique<flashtest::SimPc>(devices, typeTableText);
  board_ = pc_->Machine().FunctionAs<sim::GpuBoard>({1, 0, 0});
  if (!board_ || !board_->SpiChip())
    throw std::logic_error("SpiBoard: no graphics board with an SPI flash at 01:00.0");
  // A slow bus: the status polls of long erases stay few, and quick in real time.
  sim::VirtualClock& clock = pc_->Machine().Clock();
  sim::ClockCosts costs = clock.Costs();
  costs.accessNs = 10000;
  clock.SetCosts(costs);
}

SpiBoard::~SpiBoard() {
  pc_.reset();
}

}  // namespace spitest
