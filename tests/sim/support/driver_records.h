#pragma once
// The driver's request records, built byte by byte as a client puts them on the wire, so the
// tests speak to the simulated driver exactly as the flasher does.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/driver_transport.h"
#include "sim/machine.h"

namespace simtest {

std::vector<uint8_t> PortRecord(uint16_t port, uint16_t width = 4);
std::vector<uint8_t> MemoryRecord(uint64_t address, uint16_t length,
                                  const std::vector<uint8_t>& data = {});
std::vector<uint8_t> ConfigRecord(uint8_t bus, uint8_t device, uint8_t function, uint8_t width,
                                  uint8_t offset, uint32_t value = 0);
std::vector<uint8_t> MapRecord(uint64_t physical, uint32_t length, uint8_t flag = 1);

bool Send(platform::DriverTransport& driver, uint32_t code, std::vector<uint8_t>& record);

uint32_t Le32(const std::vector<uint8_t>& b, size_t at);
uint64_t Le64(const std::vector<uint8_t>& b, size_t at);

// Convenience wrappers; nullopt when the request fails.
std::optional<uint32_t> ConfigRead(platform::DriverTransport& d, uint8_t bus, uint8_t device,
                                   uint8_t function, uint8_t offset, uint8_t width);
bool ConfigWrite16(platform::DriverTransport& d, uint8_t bus, uint8_t device, uint8_t function,
                   uint8_t offset, uint16_t value);
std::optional<std::vector<uint8_t>> MemoryRead(platform::DriverTransport& d, uint64_t address,
                                               uint16_t length);
bool MemoryWrite(platform::DriverTransport& d, uint64_t address, const std::vector<uint8_t>& bytes);
struct MapResult {
  uint32_t status;
  uint64_t second;
  uint64_t view;
};
std::optional<MapResult> Map(platform::DriverTransport& d, uint64_t physical, uint32_t length);

// A machine with its services installed and the driver open.
struct OpenMachine {
  explicit OpenMachine(const std::string& json, const std::filesystem::path& dir = ".");
  std::unique_ptr<sim::Machine> machine;
  platform::Services services;
  platform::DriverTransport& driver() { return *services.driver; }
};

// A fresh empty folder under the system's temporary folder.
std::filesystem::path TempDir(const std::string& name);

}  // namespace simtest
