#pragma once
// Reading machine-file values. Numbers may be written as JSON numbers or as strings
// ("0xE0000000", "4096"), since hand-written addresses read best in hex.
#include <cstdint>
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
// obj[key] when present (and not null), else fallback.
uint64_t GetU64(const nlohmann::json& obj, const std::string& key, uint64_t fallback);
// As GetU64, refusing values above max (fields narrower than 64 bits are not cut silently).
uint64_t GetU64(const nlohmann::json& obj, const std::string& key, uint64_t fallback, uint64_t max);
bool GetBool(const nlohmann::json& obj, const std::string& key, bool fallback);
std::string GetString(const nlohmann::json& obj, const std::string& key,
                      const std::string& fallback);

}  // namespace sim
