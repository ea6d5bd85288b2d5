#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

enum : uint32_t {
  kRegSz = 1,
  kRegBinary = 3,
  kRegDword = 4,
  kRegFullResourceDescriptor = 9,
};

struct RegistryValue {
  uint32_t type = 0;
  std::vector<uint8_t> data;  // raw bytes as stored (strings as UTF-16LE with terminator)
};

// Access to the registry. Paths use backslashes, relative to the root. Writes are refused
// unless the service implements them.
class Registry {
 public:
  virtual ~Registry() = default;
  virtual bool KeyExists(RegistryRoot root, const std::string& path) = 0;
  // Name of the subkey at index, or nothing past the last one.
  virtual std::optional<std::string> SubkeyName(RegistryRoot root, const std::string& path,
                                                uint32_t index) = 0;
  // The value, or nothing when it is missing or larger than maxBytes.
  virtual std::optional<RegistryValue> QueryValue(RegistryRoot root, const std::string& path,
                                                  const std::string& name, size_t maxBytes) = 0;
  // Opens or creates the key and its parents.
  virtual bool CreateKey(RegistryRoot, const std::string&) { return false; }
  // Creates or replaces the value; the key must exist.
  virtual bool SetValue(RegistryRoot, const std::string&, const std::string&,
                        const RegistryValue&) {
    return false;
  }
  virtual bool DeleteValue(RegistryRoot, const std::string&, const std::string&) { return false; }
};

// A REG_SZ value holding text (ASCII) as UTF-16LE with its terminator.
RegistryValue RegistryStringValue(const std::string& text);

// Decodes a REG_SZ value's UTF-16LE bytes (stops at the first NUL); non-ASCII becomes '?'.
std::string RegistryString(const RegistryValue& value);

}  // namespace platform
