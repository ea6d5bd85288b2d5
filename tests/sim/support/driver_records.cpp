#include "support/driver_records.h"

#include <gtest/gtest.h>

namespace simtest {

static void Put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}
uint64_t Le64(const std::vector<uint8_t>& b, size_t at) {
  return uint64_t(Le32(b, at)) | uint64_t(Le32(b, at + 4)) << 32;
}

std::vector<uint8_t> PortRecord(uint16_t port, uint16_t width) {
  std::vector<uint8_t> r(8, 0);
  Put(r, 0, port, 2);
  Put(r, 2, width, 2);
  return r;
}

std::vector<uint8_t> MemoryRecord(uint64_t address, uint16_t length,
                                  const std::vector<uint8_t>& data) {
  std::vector<uint8_t> r(268, 0);
  Put(r, 0, address & 0xFFFFFFFF, 4);
  Put(r, 4, address >> 32, 4);
  Put(r, 8, length, 2);
  for (size_t i = 0; i < data.size() && i < 256; ++i) r[12 + i] = data[i];
  return r;
}

std::vector<uint8_t> ConfigRecord(uint8_t bus, uint8_t device, uint8_t function, uint8_t width,
                                  uint8_t offset, uint32_t value) {
  std::vector<uint8_t> r{bus, device, function, width, offset, 0, 0, 0, 0, 0};
  Put(r, 6, value, 4);
  return r;
}

std::vector<uint8_t> MapRecord(uint64_t physical, uint32_t length, uint8_t flag) {
  std::vector<uint8_t> r(33, 0);
  Put(r, 0, physical, 8);
  Put(r, 8, length, 4);
  r[32] = flag;
  return r;
}

bool Send(platform::DriverTransport& driver, uint32_t code, std::vector<uint8_t>& record) {
  return driver.Control(code, record.data(), uint32_t(record.size()));
}

std::optional<uint32_t> ConfigRead(platform::DriverTransport& d, uint8_t bus, uint8_t device,
                                   uint8_t function, uint8_t offset, uint8_t width) {
  auto r = ConfigRecord(bus, device, function, width, offset);
  if (!Send(d, sim::request::kConfigRead, r)) return std::nullopt;
  return Le32(r, 6);
}

bool ConfigWrite16(platform::DriverTransport& d, uint8_t bus, uint8_t device, uint8_t function,
                   uint8_t offset, uint16_t value) {
  auto r = ConfigRecord(bus, device, function, 2, offset, value);
  return Send(d, sim::request::kConfigWrite, r);
}

std::optional<std::vector<uint8_t>> MemoryRead(platform::DriverTransport& d, uint64_t address,
                                               uint16_t length) {
  auto r = MemoryRecord(address, length);
  if (!Send(d, sim::request::kMemoryRead, r)) return std::nullopt;
  return std::vector<uint8_t>(r.begin() + 12, r.begin() + 12 + std::min<int>(length, 256));
}

bool MemoryWrite(platform::DriverTransport& d, uint64_t address,
                 const std::vector<uint8_t>& bytes) {
  auto r = MemoryRecord(address, uint16_t(bytes.size()), bytes);
  return Send(d, sim::request::kMemoryWrite, r);
}

std::optional<MapResult> Map(platform::DriverTransport& d, uint64_t physical, uint32_t length) {
  auto r = MapRecord(physical, length);
  if (!Send(d, sim::request::kMap, r)) return std::nullopt;
  return MapResult{Le32(r, 12), Le64(r, 16), Le64(r, 24)};
}

OpenMachine::OpenMachine(const std::string& json, const std::filesystem::path& dir)
    : machine(sim::Machine::FromJson(json, dir)), services(machine->Services()) {
  EXPECT_TRUE(services.driver->Open());
}

std::filesystem::path TempDir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("romforge-sim-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace simtest
