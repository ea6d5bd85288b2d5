/*
 * Turns a machine file's description of a graphics device into a PCI function whose register BAR
 * is answered in layers. An access in that BAR is reduced to an aligned dword, then offered to the
 * attached register blocks, to the index/data pairs and last to a plain register file. A pair's
 * index register selects what its data register reaches, so software writes the index first. The
 * ROM window is served separately, from stored bytes. The factory checks the JSON, builds the
 * board and loads its initial values.
 */
#include "sim/gpu_board.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sim/json_util.h"

namespace sim {

uint32_t GpuRegisterFile::Read(uint32_t offset) const {
  auto it = values_.find(offset);
  return it == values_.end() ? 0 : it->second;
}

// A write to a read-only offset is dropped without an error, so a strap keeps the value it was
// loaded with.
void GpuRegisterFile::Write(uint32_t offset, uint32_t value) {
  if (readOnly_.count(offset)) return;
  values_[offset] = value;
}

// Skips the read-only check that Write makes, so setup can replace a locked value. The lock goes
// one way: a later call with readOnly false changes the value but leaves the offset locked.
void GpuRegisterFile::Set(uint32_t offset, uint32_t value, bool readOnly) {
  values_[offset] = value;
  if (readOnly) readOnly_.insert(offset);
}

GpuBoard::GpuBoard(const Identity& id, const RegisterAperture& aperture)
    : PciFunction(id.vendorId, id.deviceId, id.classCode, id.revision), registerBar_(aperture.bar) {
  // Any other BAR number throws, which MakeGpuBoard reports as a MachineError.
  if (aperture.bar == 2)
    DefineBar(2, aperture.size, true);
  else if (aperture.bar == 5)
    DefineBar(5, aperture.size);
  else
    throw std::invalid_argument("the register aperture is BAR 5 or BAR 2");
  SetSubsystem(id.subsystemVendorId, id.subsystemId);
}

void GpuBoard::SetRom(uint32_t size, std::vector<uint8_t> contents) {
  DefineRom(size);
  // Only ever shortens the image. A file smaller than the ROM is not padded here, because BarRead
  // supplies 0xFF past its end.
  contents.resize(std::min<size_t>(contents.size(), size));
  rom_ = std::move(contents);
}

// The returned reference survives later calls: pairs_ holds pointers, so its growth moves those
// and not the IndexPair objects.
GpuRegisterFile& GpuBoard::AddIndexPair(uint32_t indexOffset, uint32_t dataOffset) {
  auto pair = std::make_unique<IndexPair>();
  pair->indexOffset = indexOffset;
  pair->dataOffset = dataOffset;
  pairs_.push_back(std::move(pair));
  return pairs_.back()->file;
}

// The pair has to exist already. If two pairs share a data register, the block goes to the one
// added first.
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

// The order settles overlaps: the earliest block that claims the offset wins, then the earliest
// pair, then registers_. A value loaded into registers_ at a claimed offset is therefore not seen
// through the BAR.
uint32_t GpuBoard::RegisterRead(uint32_t offset) {
  for (auto& b : blocks_)
    if (b->Claims(offset)) return b->Read32(offset);
  for (auto& p : pairs_) {
    if (offset == p->indexOffset) return p->index;
    if (offset == p->dataOffset) {
      // Blocks behind a pair are asked about the index value, so they claim indirect offsets and
      // not BAR offsets.
      for (auto& b : p->blocks)
        if (b->Claims(p->index)) return b->Read32(p->index);
      return p->file.Read(p->index);
    }
  }
  return registers_.Read(offset);
}

// Keeps the same order as RegisterRead, so that a write lands in the layer a read of that offset
// would consult.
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
  if (bar == kRomBar) {
    const std::vector<uint8_t>& rom = romArray_ ? *romArray_ : rom_;
    uint32_t v = 0;
    // Assembles the value low byte first, with 0xFF past the image: a four-byte read at 0 of a ROM
    // holding just 0x55, 0xAA gives 0xFFFFAA55.
    for (unsigned i = 0; i < width; ++i) {
      uint64_t at = offset + i;
      v |= uint32_t(at < rom.size() ? rom[at] : 0xFF) << (8 * i);
    }
    return v;
  }
  if (bar != registerBar_) return PciFunction::BarRead(bar, offset, width);
  uint32_t dword = RegisterRead(uint32_t(offset & ~3ull));
  // A two-byte read at 0x1002 of a dword holding 0x12345678 shifts by 16 and gives 0x1234. Width 4
  // skips the mask because shifting a 32-bit 1 by 32 is undefined.
  uint32_t v = dword >> (8 * (offset & 3));
  return width == 4 ? v : v & ((1u << (8 * width)) - 1);
}

void GpuBoard::BarWrite(int bar, uint64_t offset, unsigned width, uint32_t value) {
  if (bar != registerBar_) return;  // the ROM chip is not written through its window
  uint32_t at = uint32_t(offset & ~3ull);
  if (width == 4 && (offset & 3) == 0) return RegisterWrite(at, value);
  unsigned shift = 8 * unsigned(offset & 3);
  // Writing byte 0xAB at offset 1 over 0x12345678 gives shift 8, mask 0xFF00 and the result
  // 0x1234AB78. The old value comes through RegisterRead, so a claiming block sees a read before
  // the write.
  uint32_t mask = (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1) << shift;
  uint32_t old = RegisterRead(at);
  RegisterWrite(at, (old & ~mask) | ((value << shift) & mask));
}

namespace {

// Refuses an oversized ID instead of truncating it to a different, valid-looking one.
uint16_t U16(const nlohmann::json& s, const char* key, uint16_t fallback) {
  uint64_t v = GetU64(s, key, fallback);
  if (v > 0xFFFF) throw MachineError(std::string(key) + ": above 0xFFFF");
  return uint16_t(v);
}

std::vector<uint8_t> ReadBytesFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MachineError("rom.file: cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// {"0x541C": "0x10", ...} into a register file.
void LoadValues(GpuRegisterFile& file, const nlohmann::json& values, bool readOnly,
                const std::string& what) {
  if (!values.is_object()) throw MachineError(what + ": expected an object");
  for (auto it = values.begin(); it != values.end(); ++it) {
    // JSON object keys are strings; wrapping the key in a JSON value lets it go through the same
    // number parser as the values.
    uint64_t offset = ToU64(nlohmann::json(it.key()), what);
    file.Set(uint32_t(offset), uint32_t(ToU64(it.value(), what + "." + it.key())), readOnly);
  }
}

}  // namespace

std::unique_ptr<PciFunction> MakeGpuBoard(const DeviceConfig& config) {
  const nlohmann::json& s = config.spec;
  GpuBoard::Identity id;
  id.vendorId = U16(s, "vendor", 0x1002);
  id.deviceId = U16(s, "device_id", 0x6810);
  id.revision = uint8_t(GetU64(s, "revision", 0));
  id.classCode = uint32_t(GetU64(s, "class", 0x030000) & 0xFFFFFF);
  id.subsystemVendorId = U16(s, "subsystem_vendor", 0);
  id.subsystemId = U16(s, "subsystem_id", 0);
  GpuBoard::RegisterAperture aperture;
  aperture.bar = int(GetU64(s, "register_bar", 5));
  aperture.size = GetU64(s, "register_size", 0x80000);
  if (aperture.size < 0x10000) throw MachineError("register_size: at least 0x10000");

  std::unique_ptr<GpuBoard> board;
  try {
    board = std::make_unique<GpuBoard>(id, aperture);
  } catch (const std::invalid_argument& x) {
    throw MachineError(std::string("register_bar: ") + x.what());
  }

  if (auto it = s.find("rom"); it != s.end()) {
    std::vector<uint8_t> bytes;
    std::string file = GetString(*it, "file", "");
    if (!file.empty()) bytes = ReadBytesFile(config.Resolve(file));
    // Inline bytes go after those of the file, so giving both keys yields one joined image.
    if (auto b = it->find("bytes"); b != it->end())
      for (const auto& byte : *b) bytes.push_back(uint8_t(ToU64(byte, "rom.bytes")));
    uint64_t size = GetU64(*it, "size", 0);
    // Without a size, takes the smallest power of two from 0x800 up that holds the image: 0x900
    // bytes give 0x1000, and an empty image gives 0x800.
    if (size == 0) {
      size = 0x800;
      while (size < bytes.size()) size <<= 1;
    }
    try {
      board->SetRom(uint32_t(size), std::move(bytes));
    } catch (const std::invalid_argument& x) {
      throw MachineError(std::string("rom: ") + x.what());
    }
  }
  if (auto it = s.find("registers"); it != s.end())
    LoadValues(board->Registers(), *it, false, "registers");
  // Loaded after the plain registers, so an offset listed in both ends up with the strap's value
  // and locked.
  if (auto it = s.find("straps"); it != s.end())
    LoadValues(board->Registers(), *it, true, "straps");
  if (auto it = s.find("index_pairs"); it != s.end()) {
    for (const auto& pair : *it) {
      GpuRegisterFile& file = board->AddIndexPair(uint32_t(GetU64(pair, "index", 0)),
                                                  uint32_t(GetU64(pair, "data", 0)));
      if (auto r = pair.find("registers"); r != pair.end())
        LoadValues(file, *r, false, "index_pairs.registers");
      if (auto r = pair.find("straps"); r != pair.end())
        LoadValues(file, *r, true, "index_pairs.straps");
    }
  }
  if (auto it = s.find("capabilities"); it != s.end()) {
    for (const auto& cap : *it) {
      std::vector<uint8_t> body;
      if (auto b = cap.find("body"); b != cap.end())
        for (const auto& byte : *b) body.push_back(uint8_t(ToU64(byte, "capabilities.body")));
      body.resize(std::max<size_t>(body.size(), GetU64(cap, "size", 2) - 2), 0);
      board->AddCapabilityBytes(uint8_t(GetU64(cap, "id", 0)), body);
    }
  }
  return board;
}

void RegisterGpuBoardKind() {
  RegisterDeviceKind("gpu", &MakeGpuBoard);
}

}  // namespace sim
