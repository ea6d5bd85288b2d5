#include "romforge/demo_machine.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#if ROMFORGE_DEMO_MACHINE
#include "support/image_builder.h"
#endif

namespace romforge {
#if ROMFORGE_DEMO_MACHINE
namespace {

struct DemoBoard {
  const char* deviceId;
  std::uint16_t device;
  const char* engine;
  const char* part;
  const char* contents;
  const char* partNumber;
  const char* productName;
  std::uint16_t subsystemId;
};

// Three generations with different ROM controllers and chip sizes.
constexpr DemoBoard kBoards[] = {
    {"0x6810", 0x6810, "base", "W25X10", "board1-vbios.bin", "113-C6810100-101",
     "  Vexa Demo Board 2GB", 0x0E3A},
    {"0x6985", 0x6985, "smn", "W25X20", "board2-vbios.bin", "113-D6985200-102",
     "  Vexa Demo Board 4GB", 0x0B20},
    {"0x6863", 0x6863, "pellam1", "W25X40", "board3-vbios.bin", "113-E6863300-103",
     "  Vexa Demo Board 8GB", 0x0C10},
};

imagetest::Bytes DemoImage(const DemoBoard& b) {
  imagetest::LegacyImage layout;
  layout.pci.deviceId = b.device;
  layout.subsystemId = b.subsystemId;
  imagetest::KelpTexts texts;
  texts.partNumberLine = b.partNumber;
  texts.block[3] = b.productName;
  imagetest::AddKelpTexts(layout, texts);
  return imagetest::BuildLegacyImage(layout);
}

std::string MachineJson() {
  std::string devices;
  for (const DemoBoard& b : kBoards) {
    if (!devices.empty()) devices += ",\n    ";
    devices += std::string(R"({"kind": "gpu", "device_id": ")") + b.deviceId +
               R"(", "subsystem_vendor": "0x1002", "subsystem_id": ")" +
               std::to_string(b.subsystemId) + R"(", "spi": {"engine": ")" + b.engine +
               R"(", "chip": {"part": ")" + b.part + R"(", "contents": ")" + b.contents +
               R"("}}, "smu": {}, "gfx_off": false, "shader_arrays": []})";
  }
  return "{\n  \"devices\": [\n    " + devices + "\n  ]\n}\n";
}

void WriteFile(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace
#endif

std::filesystem::path DemoDirectory() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return std::filesystem::path(state) / "romforge";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "state" / "romforge";
  return {};
}

std::filesystem::path EnsureDemoMachine(const std::filesystem::path& directory) {
  const std::filesystem::path file = directory / "machine.json";
  if (std::filesystem::exists(file)) return file;
#if !ROMFORGE_DEMO_MACHINE
  throw std::runtime_error("this build has no demo machine");
#else
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) throw std::runtime_error("cannot create " + directory.string() + ": " + ec.message());
  for (const DemoBoard& b : kBoards) {
    const imagetest::Bytes image = DemoImage(b);
    WriteFile(directory / b.contents, image.data(), image.size());
  }
  // The description last: a folder with it is complete.
  const std::string json = MachineJson();
  WriteFile(file, json.data(), json.size());
  return file;
#endif
}

SimulatedPc LoadSimulatedPc(std::string& error, bool allowDemo) {
  SimulatedPc pc;
  try {
    if (const char* named = std::getenv("ROMFORGE_MACHINE"); named && *named) {
      pc.description = named;
    } else if (allowDemo) {
      const std::filesystem::path dir = DemoDirectory();
      if (dir.empty()) {
        error = "neither ROMFORGE_MACHINE, XDG_STATE_HOME nor HOME is set";
        return pc;
      }
      pc.description = EnsureDemoMachine(dir);
    } else {
      error = "ROMFORGE_MACHINE is not set";
      return pc;
    }
    pc.machine = sim::Machine::FromFile(pc.description);
  } catch (const std::exception& e) {
    error = e.what();
    pc.machine.reset();
  }
  return pc;
}

}  // namespace romforge
