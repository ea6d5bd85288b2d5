// Registry access. Paths and names arrive as UTF-8 and go to the wide-character
// calls as UTF-16.
#include <windows.h>

#include "platform/win32.h"
#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// An open key that closes itself.
class OpenKey {
 public:
  OpenKey(RegistryRoot root, const std::string& path) {
    if (RegOpenKeyExW(RootKey(root), Utf8ToWide(path).c_str(), 0, KEY_READ, &key_) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  explicit operator bool() const { return key_ != nullptr; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class SystemRegistryImpl final : public Registry {
 public:
  bool KeyExists(RegistryRoot root, const std::string& path) override {
    return bool(OpenKey(root, path));
  }

  std::optional<std::string> SubkeyName(RegistryRoot root, const std::string& path,
                                        uint32_t index) override {
    OpenKey key(root, path);
    if (!key) return std::nullopt;
    wchar_t name[256];  // key names are at most 255 characters
    DWORD length = DWORD(std::size(name));
    if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    return WideToUtf8(std::wstring(name, length));
  }

  std::optional<RegistryValue> QueryValue(RegistryRoot root, const std::string& path,
                                          const std::string& name, size_t maxBytes) override {
    OpenKey key(root, path);
    if (!key) return std::nullopt;
    std::wstring wname = Utf8ToWide(name);
    // The value may change between asking for its size and reading it; try again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = 0, size = 0;
      if (RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS) {
        return std::nullopt;
      }
      if (size > maxBytes) return std::nullopt;
      RegistryValue value;
      value.data.resize(size);
      LONG rc =
          RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, value.data.data(), &size);
      if (rc == ERROR_MORE_DATA) continue;
      if (rc != ERROR_SUCCESS) return std::nullopt;
      value.type = type;
      value.data.resize(size);
      return value;
    }
    return std::nullopt;
  }

  bool CreateKey(RegistryRoot root, const std::string& path) override {
    HKEY key = nullptr;
    if (RegCreateKeyExW(RootKey(root), Utf8ToWide(path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }

  bool SetValue(RegistryRoot root, const std::string& path, const std::string& name,
                const RegistryValue& value) override {
    HKEY key = nullptr;
    if (RegOpenKeyExW(RootKey(root), Utf8ToWide(path).c_str(), 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
      return false;
    const LONG rc = RegSetValueExW(key, Utf8ToWide(name).c_str(), 0, value.type, value.data.data(),
                                   DWORD(value.data.size()));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
  }

  bool DeleteValue(RegistryRoot root, const std::string& path, const std::string& name) override {
    HKEY key = nullptr;
    if (RegOpenKeyExW(RootKey(root), Utf8ToWide(path).c_str(), 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
      return false;
    const LONG rc = RegDeleteValueW(key, Utf8ToWide(name).c_str());
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
  }
};

}  // namespace

Registry& SystemRegistry() {
  static SystemRegistryImpl registry;
  return registry;
}

}  // namespace platform::win32
