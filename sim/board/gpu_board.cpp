#include "sim/board/gpu_board.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "sim/board/seprom_json.h"
#include "sim/file_bytes.h"
#include "sim/generic_devices.h"
#include "sim/i2c/parts.h"
#include "sim/json_util.h"
#include "sim/parallel/json.h"
#include "sim/sii1930/json.h"
#include "sim/spi/json.h"

namespace sim {

uint32_t GpuRegisterFile::Read(uint32_t offset) const {
  auto it = values_.find(offset);
  return it == values_.end() ? 0 : it->second;
}

void GpuRegisterFile::Write(uint32_t offset, uint32_t value) {
  if (readOnly_.count(offset)) return;
  values_[offset] = value;
}

void GpuRegisterFile::Set(uint32_t offset, uint32_t value, bool readOnly) {
  values_[offset] = value;
  if (readOnly) readOnly_.insert(offset);
}

GpuBoard::GpuBoard(const Identity& id, const RegisterAperture& aperture)
    : PciFunction(id.vendorId, id.deviceId, id.classCode, id.revision), registerBar_(aperture.bar) {
  if (aperture.bar == 2)
    DefineBar(2, aperture.size, true);
  else if (aperture.bar == 5)
    DefineBar(5, aperture.size);
  else
    throw std::invalid_argument("the register aperture is BAR 5 or BAR 2");
  SetSubsystem(id.subsystemVendorId, id.subsystemId);
}

GpuBoard::~GpuBoard() = default;

void GpuBoard::SetRom(uint32_t size, std::vector<uint8_t> contents) {
  DefineRom(size);
  contents.resize(std::min<size_t>(contents.size(), size));
  rom_ = std::move(contents);
}

GpuRegisterFile& GpuBoard::AddIndexPair(uint32_t indexOffset, uint32_t dataOffset) {
  auto pair = std::make_unique<IndexPair>();
  pair->indexOffset = indexOffset;
  pair->dataOffset = dataOffset;
  pairs_.push_back(std::move(pair));
  return pairs_.back()->file;
}

GpuRegisterFile* GpuBoard::IndexPairFile(uint32_t dataOffset) {
  for (auto& p : pairs_)
    if (p->dataOffset == dataOffset) return &p->file;
  return nullptr;
}

void GpuBoard::AttachSpiChip(std::unique_ptr<SpiFlashChip> chip) {
  if (chip_) throw std::logic_error("GpuBoard: the board carries one SPI flash chip");
  chip_ = std::move(chip);
  // Through the const view: showing the array does not make the contents file dirty.
  ShowRomArray(&std::as_const(*chip_).Contents());
}

void GpuBoard::AttachRomSw(RomSwRegisters regs) {
  if (!chip_ || romSw_ || pins_)
    throw std::logic_error("GpuBoard::AttachRomSw: needs the chip, and one SPI front end only");
  romSw_ = std::make_unique<RomSwController>(regs, *chip_);
  AddBlock(std::make_unique<BlockRef>(*romSw_));
  if (regs.inSmn) {
    if (!IndexPairFile(kSmnDataReg)) AddIndexPair(kSmnIndexReg, kSmnDataReg);
    AddIndirectBlock(kSmnDataReg, std::make_unique<BlockRef>(romSw_->Smn()));
  }
}

void GpuBoard::AttachParallelRom(std::unique_ptr<ParallelRomSocket> socket) {
  if (chip_ || parallel_) throw std::logic_error("GpuBoard: the board carries one ROM chip");
  parallel_ = std::move(socket);
}

void GpuBoard::AttachSpiPins(SpiPinConfig pins) {
  if (!chip_ || romSw_ || pins_)
    throw std::logic_error("GpuBoard::AttachSpiPins: needs the chip, and one SPI front end only");
  pins_ = std::make_unique<SpiPinBlock>(std::move(pins), *chip_);
  AddBlock(std::make_unique<BlockRef>(*pins_));
}

void GpuBoard::AttachSmu(std::unique_ptr<SmuMailbox> smu) {
  if (smu_) throw std::logic_error("GpuBoard: the board has one SMU mailbox");
  smu_ = std::move(smu);
  AddBlock(std::make_unique<BlockRef>(*smu_));
}

void GpuBoard::AttachSii1930(std::unique_ptr<Sii1930> controller, SiiPinConfig pins) {
  if (sii_) throw std::logic_error("GpuBoard: the board carries one SiI1930");
  sii_ = std::move(controller);
  siiPins_ = std::make_unique<SiiPinBlock>(pins, *sii_);
  AddBlock(std::make_unique<BlockRef>(*siiPins_));
  if (i2c_) i2c_->Bus().Attach(sii_.get());
}

void GpuBoard::AttachShaderArrays(std::unique_ptr<ShaderArrayConfig> arrays) {
  if (shaders_) throw std::logic_error("GpuBoard: the board has one shader-array block");
  shaders_ = std::move(arrays);
  AddBlock(std::make_unique<BlockRef>(*shaders_));
}

void GpuBoard::AttachI2c(std::unique_ptr<I2cParts> i2c) {
  if (i2c_) throw std::logic_error("GpuBoard: the board has one I2C bus");
  i2c_ = std::move(i2c);
  if (i2c_->GpioLines()) AddBlock(std::make_unique<BlockRef>(*i2c_->GpioLines()));
  if (i2c_->Engine()) AddBlock(std::make_unique<BlockRef>(*i2c_->Engine()));
  // The board's SiI1930, when it has one, sits on the same wires.
  if (sii_) i2c_->Bus().Attach(sii_.get());
}

void GpuBoard::AttachRomDevice(std::unique_ptr<RomWindowDevice> device) {
  if (romDevice_) throw std::logic_error("GpuBoard: the ROM window has one device");
  romDevice_ = std::move(device);
}

std::vector<std::filesystem::path> GpuBoard::Flush() {
  std::vector<std::filesystem::path> failed;
  if (chip_) failed = chip_->Flush();
  if (parallel_)
    for (std::filesystem::path& file : parallel_->Chip().Flush()) failed.push_back(std::move(file));
  return failed;
}

void GpuBoard::AddIndirectBlock(uint32_t dataOffset, std::unique_ptr<RegisterBlock> block) {
  for (auto& p : pairs_) {
    if (p->dataOffset == dataOffset) {
      p->blocks.push_back(std::move(block));
      return;
    }
  }
  throw std::invalid_argument("GpuBoard::AddIndirectBlock: no pair with that data register");
}

void GpuBoard::AddBlock(std::unique_ptr<RegisterBlock> block) {
  blocks_.push_back(std::move(block));
}

uint32_t GpuBoard::RegisterRead(uint32_t offset) {
  for (auto& b : blocks_)
    if (b->Claims(offset)) return b->Read32(offset);
  for (auto& p : pairs_) {
    if (offset == p->indexOffset) return p->index;
    if (offset == p->dataOffset) {
      for (auto& b : p->blocks)
        if (b->Claims(p->index)) return b->Read32(p->index);
      return p->file.Read(p->index);
    }
  }
  return registers_.Read(offset);
}

void GpuBoard::RegisterWrite(uint32_t offset, uint32_t value) {
  for (auto& b : blocks_)
    if (b->Claims(offset)) return b->Write32(offset, value);
  for (auto& p : pairs_) {
    if (offset == p->indexOffset) {
      p->index = value;
      return;
    }
    if (offset == p->dataOffset) {
      for (auto& b : p->blocks)
        if (b->Claims(p->index)) return b->Write32(p->index, value);
      return p->file.Write(p->index, value);
    }
  }
  registers_.Write(offset, value);
}

// Registers are dwords; narrower accesses take or change their part of the dword.
uint32_t GpuBoard::BarRead(int bar, uint64_t offset, unsigned width) {
  if (bar == kRomBar && parallel_) return parallel_->WindowRead(offset, width);
  if (bar == kRomBar && romDevice_) {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= uint32_t(romDevice_->RomRead(offset + i)) << (8 * i);
    return v;
  }
  if (bar == kRomBar) {
    const std::vector<uint8_t>& rom = romArray_ ? *romArray_ : rom_;
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) {
      uint64_t at = offset + i;
      v |= uint32_t(at < rom.size() ? rom[at] : 0xFF) << (8 * i);
    }
    return v;
  }
  if (bar != registerBar_) return PciFunction::BarRead(bar, offset, width);
  uint32_t dword = RegisterRead(uint32_t(offset & ~3ull));
  uint32_t v = dword >> (8 * (offset & 3));
  return v & AllOnes(width);
}

void GpuBoard::BarWrite(int bar, uint64_t offset, unsigned width, uint32_t value) {
  if (bar == kRomBar && parallel_) return parallel_->WindowWrite(offset, width, value);
  if (bar == kRomBar && romDevice_) {
    for (unsigned i = 0; i < width; ++i)
      romDevice_->RomWrite(offset + i, uint8_t(value >> (8 * i)));
    return;
  }
  if (bar != registerBar_) return;  // the ROM chip is not written through its window
  uint32_t at = uint32_t(offset & ~3ull);
  if (width == 4 && (offset & 3) == 0) return RegisterWrite(at, value);
  unsigned shift = 8 * unsigned(offset & 3);
  uint32_t mask = AllOnes(width) << shift;
  uint32_t old = RegisterRead(at);
  RegisterWrite(at, (old & ~mask) | ((value << shift) & mask));
}

namespace {

constexpr uint64_t kMaxRomSize = 0x1000000;  // what the expansion-ROM BAR decodes at most

uint16_t U16(const nlohmann::json& s, const char* key, uint16_t fallback) {
  return uint16_t(GetU64(s, key, fallback, 0xFFFF));
}

std::vector<uint8_t> ReadBytesFile(const std::filesystem::path& path) {
  FileBytes file;
  try {
    file = ReadFileBytes(path, kMaxRomSize);
  } catch (const MachineError& e) {
    throw MachineError(std::string("rom.file: ") + e.what());
  }
  if (file.more) throw MachineError("rom.file: " + path.string() + " is larger than 16 MiB");
  return std::move(file.bytes);
}

// {"0x541C": "0x10", ...} into a register file.
void LoadValues(GpuRegisterFile& file, const nlohmann::json& values, bool readOnly,
                const std::string& what) {
  if (!values.is_object()) throw MachineError(what + ": expected an object");
  for (auto it = values.begin(); it != values.end(); ++it) {
    uint32_t offset = ToU32(nlohmann::json(it.key()), what);
    file.Set(offset, ToU32(it.value(), what + "." + it.key()), readOnly);
  }
}

void LoadRom(GpuBoard& board, const nlohmann::json& rom, const DeviceConfig& config,
             uint64_t chipSize) {
  RequireKnownKeys(rom, {"size", "file", "bytes"}, "gpu.rom");
  std::vector<uint8_t> bytes;
  if (chipSize && (rom.contains("file") || rom.contains("bytes")))
    throw MachineError(
        "gpu.rom: with \"spi\" or \"parallel\" the ROM window shows the chip; give only size");
  std::string file = GetString(rom, "file", "");
  if (!file.empty()) bytes = ReadBytesFile(config.Resolve(file));
  if (auto b = rom.find("bytes"); b != rom.end()) {
    if (!b->is_array() || b->size() > kMaxRomSize)
      throw MachineError("rom.bytes: expected an array of at most 16 MiB");
    for (const auto& byte : *b) bytes.push_back(ToByte(byte, "rom.bytes"));
  }
  if (bytes.size() > kMaxRomSize) throw MachineError("rom: contents larger than 16 MiB");
  uint64_t size = GetU64(rom, "size", 0);
  if (size > kMaxRomSize) throw MachineError("rom.size: at most 16 MiB");
  if (size == 0) {
    size = 0x800;
    while (size < std::max<uint64_t>(bytes.size(), chipSize) && size < kMaxRomSize) size <<= 1;
  }
  try {
    board.SetRom(uint32_t(size), std::move(bytes));
  } catch (const std::invalid_argument& x) {
    throw MachineError(std::string("rom: ") + x.what());
  }
}

// ROM_SW register sets by their machine-file names.
std::optional<RomSwRegisters> RomSwSet(const std::string& engine) {
  for (const auto& set : RomSwRegisterSets())
    if (engine == set.name) return set.regs;
  return std::nullopt;
}

// The software-SPI pins of the built-in table's bit-banged boards: the pads of the GPIO block
// whose mask, enable, output and input registers the table names. Firmware leaves the four
// pads with the GPIO block, the three outputs enabled, chip select high.
SpiPinConfig DefaultPins() {
  SpiPinConfig pins;
  pins.chipSelect = {0x179C, 19};
  pins.clock = {0x179C, 10};
  pins.dataOut = {0x179C, 9};
  pins.dataIn = {0x17A4, 8};
  pins.registers = {{0x179C, 1u << 19}, {0x1798, 0x80700}, {0x17A0, 0x80600}};
  pins.ownerReg = 0x1798;
  pins.enableReg = 0x17A0;
  return pins;
}

// "controller": the knobs, the reset values of its pad and ROM control registers, and a split
// data window.
void LoadController(RomSwController& c, const nlohmann::json& entry) {
  if (!entry.is_object()) throw MachineError("spi.controller: expected an object");
  RequireKnownKeys(
      entry,
      {"polls", "never_completes", "status_stuck", "stuck_value", "registers", "split_data_window"},
      "gpu.spi.controller");
  nlohmann::json knobs = entry;
  knobs.erase("registers");
  knobs.erase("split_data_window");
  c.Knobs() = RomSwKnobsFromJson(knobs);
  if (auto r = entry.find("registers"); r != entry.end()) {
    if (!r->is_object()) throw MachineError("controller.registers: expected an object");
    const RomSwRegisters& set = c.Registers();
    for (auto it = r->begin(); it != r->end(); ++it) {
      uint32_t offset = ToU32(nlohmann::json(it.key()), "controller.registers");
      bool resettable = offset == set.padMask || offset == set.padEn || offset == set.padA ||
                        offset == set.padY || offset == set.romCtl ||
                        (set.hasRomCtl2 && offset == set.romCtl2);
      if (!resettable)
        throw MachineError("controller.registers." + it.key() +
                           ": not a pad or ROM control register of this engine");
      c.Poke(offset, ToU32(it.value(), "controller.registers." + it.key()));
    }
  }
  if (auto w = entry.find("split_data_window"); w != entry.end()) {
    RequireKnownKeys(*w, {"first_byte", "address"}, "controller.split_data_window");
    uint64_t first = GetU64(*w, "first_byte", 256, 256);
    c.SplitDataWindow(uint32_t(first),
                      ToU32(w->value("address", nlohmann::json(0)), "split_data_window.address"));
  }
}

void LoadSpi(GpuBoard& board, const nlohmann::json& spi, const DeviceConfig& config) {
  if (!spi.is_object()) throw MachineError("spi: expected an object");
  RequireKnownKeys(spi, {"engine", "chip", "controller", "pins"}, "gpu.spi");
  const std::string engine = GetString(spi, "engine", "");
  std::optional<RomSwRegisters> set = RomSwSet(engine);
  if (!set && engine != "pins")
    throw MachineError(
        "spi.engine: expected base, smn, pellam1, pellam2, pellam3, gpiopad or "
        "pins, not \"" +
        engine + "\"");
  if (!spi.contains("chip")) throw MachineError("spi.chip: required");
  VirtualClock& clock = config.machine.clock;
  try {
    board.AttachSpiChip(SpiFlashChipFromJson(spi["chip"], config.machine.directory,
                                             [&clock] { return clock.NowNs(); }));
  } catch (const MachineError& x) {
    throw MachineError(std::string("gpu.spi.chip: ") + x.what());
  }
  if (set) {
    if (spi.contains("pins")) throw MachineError("spi.pins: only with engine \"pins\"");
    board.AttachRomSw(*set);
    if (auto c = spi.find("controller"); c != spi.end()) LoadController(*board.RomSw(), *c);
  } else {
    if (spi.contains("controller"))
      throw MachineError("spi.controller: the \"pins\" engine has no controller");
    board.AttachSpiPins(
        SpiPinConfigFromJson(spi.value("pins", nlohmann::json::object()), DefaultPins()));
  }
}

// "shader_arrays": [{"se": 0, "sh": 1, "disabled_a": "0x3", "disabled_b": 0}, ...]
std::unique_ptr<ShaderArrayConfig> ShaderArraysFromJson(const nlohmann::json& list) {
  if (!list.is_array()) throw MachineError("shader_arrays: expected an array");
  auto arrays = std::make_unique<ShaderArrayConfig>();
  for (const auto& a : list) {
    if (!a.is_object()) throw MachineError("shader_arrays: each must be an object");
    RequireKnownKeys(a, {"se", "sh", "disabled_a", "disabled_b"}, "gpu.shader_arrays");
    arrays->SetDisabled(uint32_t(GetU64(a, "se", 0, 0xFF)), uint32_t(GetU64(a, "sh", 0, 0xFF)),
                        uint32_t(GetU64(a, "disabled_a", 0, 0xFFFF)),
                        uint32_t(GetU64(a, "disabled_b", 0, 0xFFFF)));
  }
  return arrays;
}

// A chip on permuted address lines needs the window to cover the 16 lines the command
// addresses use, whatever its size.
uint64_t ParallelWindowSize(const ParallelRomSocket& socket) {
  const uint64_t size = socket.Chip().Part().size;
  return socket.Wiring().IsStraight() ? size : std::max<uint64_t>(size, 0x10000);
}

GpuRegisterFile& PairFile(GpuBoard& board, uint32_t indexOffset, uint32_t dataOffset) {
  GpuRegisterFile* file = board.IndexPairFile(dataOffset);
  return file ? *file : board.AddIndexPair(indexOffset, dataOffset);
}

}  // namespace

std::unique_ptr<PciFunction> MakeGpuBoard(const DeviceConfig& config) {
  const nlohmann::json& s = config.entry;
  RequireKnownKeys(s,
                   {"kind",
                    "bus",
                    "device",
                    "function",
                    "bar_address",
                    "rom_address",
                    "command",
                    "vga_bridge",
                    "vendor",
                    "device_id",
                    "revision",
                    "class",
                    "subsystem_vendor",
                    "subsystem_id",
                    "register_bar",
                    "register_size",
                    "rom",
                    "registers",
                    "straps",
                    "index_pairs",
                    "capabilities",
                    "spi",
                    "smu",
                    "gfx_off",
                    "shader_arrays",
                    "parallel",
                    "sii1930",
                    "i2c",
                    "seprom"},
                   "gpu");
  GpuBoard::Identity id;
  id.vendorId = U16(s, "vendor", 0x1002);
  id.deviceId = U16(s, "device_id", 0x6810);
  id.revision = uint8_t(GetU64(s, "revision", 0, 0xFF));
  id.classCode = uint32_t(GetU64(s, "class", 0x030000, 0xFFFFFF));
  id.subsystemVendorId = U16(s, "subsystem_vendor", 0);
  id.subsystemId = U16(s, "subsystem_id", 0);
  GpuBoard::RegisterAperture aperture;
  aperture.bar = int(GetU64(s, "register_bar", 5, 5));
  aperture.size = GetU64(s, "register_size", 0x80000);
  if (aperture.size < 0x10000) throw MachineError("register_size: at least 0x10000");

  std::unique_ptr<GpuBoard> board;
  try {
    board = std::make_unique<GpuBoard>(id, aperture);
  } catch (const std::invalid_argument& x) {
    throw MachineError(std::string("register_bar / register_size: ") + x.what());
  }

  if (auto it = s.find("registers"); it != s.end())
    LoadValues(board->Registers(), *it, false, "registers");
  if (auto it = s.find("straps"); it != s.end())
    LoadValues(board->Registers(), *it, true, "straps");
  if (auto it = s.find("index_pairs"); it != s.end()) {
    if (!it->is_array()) throw MachineError("index_pairs: expected an array");
    for (const auto& pair : *it) {
      if (!pair.is_object()) throw MachineError("index_pairs: each must be an object");
      RequireKnownKeys(pair, {"index", "data", "registers", "straps"}, "gpu.index_pairs");
      GpuRegisterFile& file = board->AddIndexPair(uint32_t(GetU64(pair, "index", 0, 0xFFFFFFFF)),
                                                  uint32_t(GetU64(pair, "data", 0, 0xFFFFFFFF)));
      if (auto r = pair.find("registers"); r != pair.end())
        LoadValues(file, *r, false, "index_pairs.registers");
      if (auto r = pair.find("straps"); r != pair.end())
        LoadValues(file, *r, true, "index_pairs.straps");
    }
  }
  // After the index pairs: the SMN controller and the GFX-off state join a pair listed there.
  if (auto it = s.find("spi"); it != s.end()) LoadSpi(*board, *it, config);
  if (auto it = s.find("parallel"); it != s.end()) {
    if (board->SpiChip()) throw MachineError("parallel: a board carries either it or \"spi\"");
    VirtualClock& clock = config.machine.clock;
    board->AttachParallelRom(
        ParallelRomFromJson(*it, config.machine.directory, [&clock] { return clock.NowNs(); }));
  }
  if (auto it = s.find("seprom"); it != s.end()) {
    if (board->SpiChip()) throw MachineError("seprom: a board has either \"spi\" or \"seprom\"");
    LoadSeprom(*board, *it, config);
  }
  const uint64_t chipSize = board->SpiChip()       ? board->SpiChip()->Part().size
                            : board->ParallelRom() ? ParallelWindowSize(*board->ParallelRom())
                                                   : 0;
  if (auto it = s.find("rom"); it != s.end()) {
    LoadRom(*board, *it, config, chipSize);
  } else if (chipSize) {
    LoadRom(*board, nlohmann::json::object(), config, chipSize);
  }
  if (auto it = s.find("smu"); it != s.end()) {
    auto smu = std::make_unique<SmuMailbox>();
    smu->Knobs() = SmuMailboxKnobsFromJson(*it);
    board->AttachSmu(std::move(smu));
  }
  if (auto it = s.find("gfx_off"); it != s.end()) {
    bool enabled = GetBool(s, "gfx_off", false);
    PairFile(*board, kGfxOffIndexReg, kGfxOffDataReg).Set(kGfxOffState, enabled ? 1 : 0);
  }
  if (auto it = s.find("shader_arrays"); it != s.end())
    board->AttachShaderArrays(ShaderArraysFromJson(*it));
  if (auto it = s.find("sii1930"); it != s.end()) {
    VirtualClock& clock = config.machine.clock;
    Sii1930Parts sii = Sii1930FromJson(*it, [&clock] { return clock.NowNs(); });
    board->AttachSii1930(std::move(sii.controller), sii.pins);
  }
  if (auto it = s.find("i2c"); it != s.end()) {
    VirtualClock& clock = config.machine.clock;
    board->AttachI2c(I2cPartsFromJson(*it, [&clock] { return clock.NowNs(); }));
  }
  if (auto it = s.find("capabilities"); it != s.end())
    AddCapabilitiesFromJson(
        *it, [&](uint8_t id, const auto& body) { board->AddCapabilityBytes(id, body); });
  return board;
}

}  // namespace sim
