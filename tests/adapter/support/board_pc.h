#pragma once
// A simulated PC with graphics boards and an adapter-operations object over it; its printed
// lines are collected.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adapter/flash_cmd.h"
#include "flash/backends/rom_sw.h"
#include "platform/services.h"
#include "sim/board/gpu_board.h"
#include "sim/machine.h"
#include "sim/spi/flash_chip.h"

namespace cmdtest {

class CaptureSink : public TextSink {
 public:
  void Append(const char* text) override { text_ += text; }
  std::string text_;
};

// One board's machine-file object: a "gpu" with an SPI chip of the named part behind the named
// engine ("base", "smn", "pellam2", ...); `extra` holds further keys ("\"revision\": ...").
std::string SpiGpu(const std::string& deviceId, const std::string& part, const std::string& engine,
                   const std::string& extra = "", const std::string& chipExtra = "");

class BoardPc {
 public:
  // `devices`: the JSON array of the machine's devices; `typeTable`: a type table's text form
  // in place of the built-in table.
  explicit BoardPc(const std::string& devices, const char* typeTable = nullptr);
  ~BoardPc();

  flashcmd::CFlashCmd& Cmd() { return cmd_; }
  flash::CFlash& Ctx() { return *cmd_.flash; }
  sim::Machine& Machine() { return *machine_; }
  // The board at bus:00.0 (the first at bus 1).
  sim::GpuBoard& Board(std::uint8_t bus = 1);
  sim::SpiFlashChip& Chip(std::uint8_t bus = 1) { return *Board(bus).SpiChip(); }
  std::string& Printed() { return sink_.text_; }
  // Debug lines of the flash context (its debug output is switched on).
  std::string DebugText() const;

 private:
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<platform::ScopedServices> services_;
  flashcmd::CFlashCmd cmd_;
  CaptureSink sink_;
  std::filesystem::path debugPath_;
};

// Puts `engine` in the place of the shared back-ends' base SPI engine, with the part the engine
// there had found, and the engine back when it goes: a stand-in for a condition that no
// simulated chip produces.
class ScopedBaseEngine {
 public:
  explicit ScopedBaseEngine(std::unique_ptr<flash::CRomSwSpi> engine);
  ~ScopedBaseEngine();
  ScopedBaseEngine(const ScopedBaseEngine&) = delete;
  ScopedBaseEngine& operator=(const ScopedBaseEngine&) = delete;

 private:
  std::unique_ptr<flash::CRomSwSpi> kept_;
};

}  // namespace cmdtest
