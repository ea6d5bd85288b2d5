#pragma once
// Asking the system to restart the machine, and the shutdown privilege the request needs. The
// request is not forced: Windows asks the running programs to close, and one may refuse.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// System error codes this service reports (the Windows values).
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorShutdownInProgress = 1115;
inline constexpr uint32_t kErrorNotAllAssigned = 1300;    // the token does not hold the privilege
inline constexpr uint32_t kErrorNoSuchPrivilege = 1313;   // no privilege of that name here
inline constexpr uint32_t kErrorPrivilegeNotHeld = 1314;  // a needed privilege is not enabled

class SystemRestart {
 public:
  using Token = uint64_t;
  virtual ~SystemRestart() = default;
  // The current process's access token, opened for adjusting privileges and query; nothing on
  // failure, with the system error in *error.
  virtual std::optional<Token> OpenProcessToken(uint32_t* error) = 0;
  virtual void CloseToken(Token token) = 0;
  // The locally unique identifier of the privilege of that name on the local system; nothing
  // on failure, with the system error in *error (kErrorNoSuchPrivilege for an unknown name).
  virtual std::optional<uint64_t> LookupPrivilegeValue(const std::string& name,
                                                       uint32_t* error) = 0;
  // Adjusts the token with this one privilege, enabled or disabled, asking for no previous
  // state. The result is the system's last error after the call, which is how the system tells
  // success: 0 when the privilege was set, kErrorNotAllAssigned when the token does not hold
  // it (the call itself succeeds then), another code when the call failed.
  virtual uint32_t AdjustTokenPrivilege(Token token, uint64_t luid, bool enable) = 0;
  // Asks the system to restart the machine once the programs have closed (not forced). 0 when
  // the request was accepted, else the system error (kErrorPrivilegeNotHeld while the shutdown
  // privilege is not enabled, kErrorShutdownInProgress after an accepted request). The call returns
  // at once; the caller is expected to end.
  virtual uint32_t RequestRestart() = 0;
};

}  // namespace platform
