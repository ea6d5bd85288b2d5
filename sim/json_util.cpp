/*
 * Converts JSON values to plain C++ types and throws MachineError with the key's name when a value
 * has the wrong type or range. ToU64 does the number parsing, and the narrower readers and the
 * GetU64 pair build on it. The Get functions return the fallback for a missing key, a null or a
 * non-object parent.
 */
#include "sim/json_util.h"

#include <cerrno>
#include <cstdlib>

namespace sim {

uint64_t ToU64(const nlohmann::json& value, const std::string& what) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  // Reached by signed integers, such as values built from an int in code. Negative ones fall
  // through to the throw.
  if (value.is_number_integer()) {
    int64_t v = value.get<int64_t>();
    if (v >= 0) return uint64_t(v);
  }
  if (value.is_string()) {
    const std::string s = value.get<std::string>();
    // A leading sign is refused because strtoull would negate "-1" into 18446744073709551615.
    if (!s.empty() && s[0] != '-' && s[0] != '+') {
      // strtoull sets errno on overflow but never clears it, so an old value would look like a
      // failure.
      errno = 0;
      char* end = nullptr;
      // Base 0 takes the base from the prefix: "0x10" is 16, "010" is 8. The *end test refuses
      // trailing text such as "12k".
      unsigned long long v = std::strtoull(s.c_str(), &end, 0);
      if (errno == 0 && end != s.c_str() && *end == '\0') return v;
    }
  }
  throw MachineError(what + ": expected a non-negative number or a number string, got " +
                     value.dump());
}

uint32_t ToU32(const nlohmann::json& value, const std::string& what) {
  uint64_t x = ToU64(value, what);
  if (x > 0xFFFFFFFF) throw MachineError(what + ": not a 32-bit value");
  return uint32_t(x);
}

uint8_t ToByte(const nlohmann::json& value, const std::string& what) {
  uint64_t x = ToU64(value, what);
  if (x > 0xFF) throw MachineError(what + ": bytes are 0 to 255");
  return uint8_t(x);
}

uint64_t GetU64(const nlohmann::json& obj, const std::string& key, uint64_t fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  return ToU64(*it, key);
}

uint64_t GetU64(const nlohmann::json& obj, const std::string& key, uint64_t fallback,
                uint64_t max) {
  uint64_t v = GetU64(obj, key, fallback);
  // The limit is inclusive and is applied to the fallback too.
  if (v > max)
    throw MachineError(key + ": at most " + std::to_string(max) + ", got " + std::to_string(v));
  return v;
}

void RequireKnownKeys(const nlohmann::json& obj, std::initializer_list<const char*> keys,
                      const std::string& where) {
  // A non-object passes quietly; reporting the wrong type is left to the caller.
  if (!obj.is_object()) return;
  for (const auto& [key, value] : obj.items()) {
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (!known) throw MachineError(where + "." + key + ": unknown key");
  }
}

bool GetBool(const nlohmann::json& obj, const std::string& key, bool fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw MachineError(key + ": expected true or false");
  return it->get<bool>();
}

std::string GetString(const nlohmann::json& obj, const std::string& key,
                      const std::string& fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw MachineError(key + ": expected a string");
  return it->get<std::string>();
}

}  // namespace sim
