// The diagnostic driver's device interface, found through SetupAPI and driven with
// DeviceIoControl.
#include <windows.h>
// windows.h first: setupapi.h relies on its types.
#include <setupapi.h>

#include <new>
#include <string>
#include <vector>

#include "platform/win32/service_parts.h"

namespace platform::win32 {
namespace {

// The interface class the driver registers its device under.
const GUID kDiagInterfaceClass = {
    0x1232175B, 0x1C34, 0x41FD, {0xB1, 0x01, 0x34, 0x2D, 0x47, 0xB8, 0x28, 0xAC}};

// The path of the first present interface of the class (member index 0 only; further
// interfaces are never looked at), or an empty string.
std::wstring FirstInterfacePath() {
  HDEVINFO set = SetupDiGetClassDevsW(&kDiagInterfaceClass, nullptr, nullptr,
                                      DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return {};

  std::wstring path;
  SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof(iface);
  if (SetupDiEnumDeviceInterfaces(set, nullptr, &kDiagInterfaceClass, 0, &iface)) {
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &needed, nullptr);
    if (needed >= sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
      // 8-byte elements keep the detail record suitably aligned.
      std::vector<uint64_t> buffer;
      try {
        buffer.resize((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
      } catch (const std::bad_alloc&) {
        buffer.clear();
      }
      if (!buffer.empty()) {
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, needed, nullptr, nullptr)) {
          path = detail->DevicePath;
        }
      }
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return path;
}

class DiagTransport final : public DriverTransport {
 public:
  ~DiagTransport() override { CloseDevice(); }

  bool Control(uint32_t code, uint8_t* buffer, uint32_t length) override {
    if (device_ == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    return DeviceIoControl(device_, code, buffer, length, buffer, length, &returned, nullptr) !=
           FALSE;
  }

 protected:
  bool OpenDevice() override {
    if (device_ != INVALID_HANDLE_VALUE) return true;
    std::wstring path = FirstInterfacePath();
    if (path.empty()) return false;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    device_ = h;
    return true;
  }

  void CloseDevice() override {
    if (device_ != INVALID_HANDLE_VALUE) {
      CloseHandle(device_);
      device_ = INVALID_HANDLE_VALUE;
    }
  }

 private:
  HANDLE device_ = INVALID_HANDLE_VALUE;
};

}  // namespace

DriverTransport& DiagDriverTransport() {
  static DiagTransport transport;
  return transport;
}

}  // namespace platform::win32
