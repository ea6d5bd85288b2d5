#pragma once
// Building the SPI flash chip and the ROM_SW controller knobs of a board from its machine-file
// objects (keys in docs/sim-machine.md, "SPI flash chips"). Both throw MachineError
// (sim/json_util.h) for an object they cannot use, naming the key.
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "sim/spi/flash_chip.h"
#include "sim/spi/pin_block.h"
#include "sim/spi/rom_sw.h"
#include "sim/spi/smu_mailbox.h"

namespace sim {

// `directory` is where a relative "contents" path is found (the machine file's folder).
std::unique_ptr<SpiFlashChip> SpiFlashChipFromJson(const nlohmann::json& entry,
                                                   const std::filesystem::path& directory,
                                                   SpiFlashChip::TimeSource now);

RomSwKnobs RomSwKnobsFromJson(const nlohmann::json& entry);

// The pins of a bit-banged flash; what the object leaves out comes from `defaults`. Moved pins
// drop the default owner and enable registers and, without "registers", the default register
// list: the block then holds the pins' registers, chip select idle high.
SpiPinConfig SpiPinConfigFromJson(const nlohmann::json& entry, SpiPinConfig defaults);

SmuMailboxKnobs SmuMailboxKnobsFromJson(const nlohmann::json& entry);

}  // namespace sim
