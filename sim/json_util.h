#pragma once
// Reading machine-file values. Numbers may be written as JSON numbers or as strings
// ("0xE0000000", "4096"), since hand-written addresses read best in hex.
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace sim {

// Thrown for a machine description that cannot be used; the text names the offending key.
class MachineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

uint64_t ToU64(const nlohmann::json& value, const std::string& what);
// As ToU64, refusing a value that does not fit a 32-bit register.
uint32_t ToU32(const nlohmann::json& value, const std::string& what);
// One element of a byte list: 0 to 255.
uint8_t ToByte(const nlohmann::json& value, const std::string& what);
// obj[key] when present (and not null), else fallback.
uint64_t GetU64(const nlohmann::json& obj, const std::string& key, uint64_t fallback);
// As GetU64, refusing values above max (fields narrower than 64 bits are not cut silently).
uint64_t GetU64(const nlohmann::json& obj, const std::string& key, uint64_t fallback, uint64_t max);
// Refuses a key of obj that is not in keys, so that a misspelt key is not silently ignored.
// where names the object in the message ("acpi", "devices[2]").
void RequireKnownKeys(const nlohmann::json& obj, std::initializer_list<const char*> keys,
                      const std::string& where);
bool GetBool(const nlohmann::json& obj, const std::string& key, bool fallback);
std::string GetString(const nlohmann::json& obj, const std::string& key,
                      const std::string& fallback);

}  // namespace sim
