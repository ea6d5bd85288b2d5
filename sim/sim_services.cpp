// Firmware tables and registry of the simulated machine.
#include <algorithm>
#include <cstring>

#include "platform/firmware_tables.h"
#include "platform/registry.h"
#include "sim/machine_impl.h"

namespace sim {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return s;
}

std::string KeyName(platform::RegistryRoot root, const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '\\') p.pop_back();
  while (!p.empty() && p.front() == '\\') p.erase(p.begin());
  return Lower((root == platform::RegistryRoot::CurrentUser ? "hkcu\\" : "hklm\\") + p);
}

// The firmware-table service's contract: the provider is named by a four-character constant
// whose first character is the high byte ('ACPI'), a table by its signature as the dword whose
// bytes in memory are the signature's characters.
constexpr uint32_t kProviderAcpi = 0x41435049;

std::string Signature(uint32_t id) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = char(id >> (8 * i));
  return s;
}

}  // namespace

uint32_t SimFirmware::Enumerate(uint32_t provider, uint8_t* buffer, uint32_t size) {
  if (provider != kProviderAcpi) return 0;
  const uint32_t needed = uint32_t(4 * m_.firmwareTables.size());
  if (buffer && size >= needed) {
    size_t at = 0;
    for (const auto& [sig, table] : m_.firmwareTables) {
      std::memcpy(buffer + at, sig.data(), 4);  // signature bytes as they stand in the table
      at += 4;
    }
  }
  return needed;
}

uint32_t SimFirmware::Get(uint32_t provider, uint32_t tableId, uint8_t* buffer, uint32_t size) {
  if (provider != kProviderAcpi) return 0;
  auto it = m_.firmwareTables.find(Signature(tableId));
  if (it == m_.firmwareTables.end()) return 0;
  const uint32_t needed = uint32_t(it->second.size());
  if (buffer && size >= needed) std::memcpy(buffer, it->second.data(), needed);
  return needed;
}

RegistryKey& Machine::Impl::CreateKey(platform::RegistryRoot root, const std::string& path) {
  // Create the parents too, each knowing its children in creation order.
  std::string trimmed = path;
  while (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
  size_t start = 0;
  std::string parent;
  for (;;) {
    size_t sep = trimmed.find('\\', start);
    std::string part = trimmed.substr(start, sep == std::string::npos ? sep : sep - start);
    std::string full = parent.empty() ? part : parent + "\\" + part;
    RegistryKey& p = registryKeys[KeyName(root, parent)];
    auto& subs = p.subkeys;
    bool known = std::any_of(subs.begin(), subs.end(),
                             [&](const std::string& s) { return Lower(s) == Lower(part); });
    if (!known && !part.empty()) subs.push_back(part);
    parent = full;
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  return registryKeys[KeyName(root, trimmed)];
}

RegistryKey* Machine::Impl::FindKey(platform::RegistryRoot root, const std::string& path) {
  auto it = registryKeys.find(KeyName(root, path));
  return it == registryKeys.end() ? nullptr : &it->second;
}

bool SimRegistry::KeyExists(platform::RegistryRoot root, const std::string& path) {
  return m_.FindKey(root, path) != nullptr;
}

std::optional<std::string> SimRegistry::SubkeyName(platform::RegistryRoot root,
                                                   const std::string& path, uint32_t index) {
  RegistryKey* key = m_.FindKey(root, path);
  if (!key || index >= key->subkeys.size()) return std::nullopt;
  return key->subkeys[index];
}

std::optional<platform::RegistryValue> SimRegistry::QueryValue(platform::RegistryRoot root,
                                                               const std::string& path,
                                                               const std::string& name,
                                                               size_t maxBytes) {
  RegistryKey* key = m_.FindKey(root, path);
  if (!key) return std::nullopt;
  auto it = key->values.find(Lower(name));
  if (it == key->values.end() || it->second.data.size() > maxBytes) return std::nullopt;
  return it->second;
}

bool SimRegistry::CreateKey(platform::RegistryRoot root, const std::string& path) {
  m_.CreateKey(root, path);
  m_.registryWrites.push_back("create " + KeyName(root, path));
  return true;
}

bool SimRegistry::SetValue(platform::RegistryRoot root, const std::string& path,
                           const std::string& name, const platform::RegistryValue& value) {
  RegistryKey* key = m_.FindKey(root, path);
  if (!key) return false;
  key->values[Lower(name)] = value;
  std::string line =
      "set " + KeyName(root, path) + " \"" + name + "\" type " + std::to_string(value.type);
  if (value.type == platform::kRegSz) line += " \"" + platform::RegistryString(value) + "\"";
  m_.registryWrites.push_back(line);
  return true;
}

bool SimRegistry::DeleteValue(platform::RegistryRoot root, const std::string& path,
                              const std::string& name) {
  RegistryKey* key = m_.FindKey(root, path);
  if (!key || key->values.erase(Lower(name)) == 0) return false;
  m_.registryWrites.push_back("delete " + KeyName(root, path) + " \"" + name + "\"");
  return true;
}

}  // namespace sim
