// The restart service of the simulated PC: the process token with its privileges and the
// restart request, as Windows answers them. A request is journalled and never carried out.
#include "sim/desktop/restart_model.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "sim/json_util.h"

namespace sim {
namespace {

// Privilege names and the identifiers Windows gives them (a few; the rest are unknown here).
struct Privilege {
  const char* name;
  uint64_t luid;
};
constexpr Privilege kPrivileges[] = {
    {"SeShutdownPrivilege", 19},
    {"SeDebugPrivilege", 20},
    {"SeSystemEnvironmentPrivilege", 22},
    {"SeRemoteShutdownPrivilege", 24},
};
constexpr uint64_t kShutdownLuid = 19;

bool SameName(const std::string& a, const char* b) {
  const std::string other = b;
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

const Privilege* ByLuid(uint64_t luid) {
  for (const Privilege& p : kPrivileges)
    if (p.luid == luid) return &p;
  return nullptr;
}

}  // namespace

void SimRestart::Configure(const nlohmann::json& restart) {
  RequireKnownKeys(
      restart,
      {"token_error", "lookup_error", "holds_shutdown_privilege", "adjust_error", "restart_error"},
      "desktop.restart");
  tokenError_ = uint32_t(GetU64(restart, "token_error", 0, 0xFFFFFFFF));
  lookupError_ = uint32_t(GetU64(restart, "lookup_error", 0, 0xFFFFFFFF));
  holdsShutdown_ = GetBool(restart, "holds_shutdown_privilege", true);
  adjustError_ = uint32_t(GetU64(restart, "adjust_error", 0, 0xFFFFFFFF));
  restartError_ = uint32_t(GetU64(restart, "restart_error", 0, 0xFFFFFFFF));
}

std::optional<SimRestart::Token> SimRestart::OpenProcessToken(uint32_t* error) {
  if (tokenError_ != 0) {
    journal_.Write("restart-open-token failed " + std::to_string(tokenError_));
    *error = tokenError_;
    return std::nullopt;
  }
  const Token token = nextToken_;
  nextToken_ += 4;
  open_.insert(token);
  journal_.Write("restart-open-token");
  return token;
}

void SimRestart::CloseToken(Token token) {
  if (open_.erase(token) != 0) journal_.Write("restart-close-token");
}

std::optional<uint64_t> SimRestart::LookupPrivilegeValue(const std::string& name, uint32_t* error) {
  const Privilege* found = nullptr;
  for (const Privilege& p : kPrivileges)
    if (SameName(name, p.name)) found = &p;
  const uint32_t code = lookupError_ != 0 ? lookupError_
                        : found           ? 0
                                          : platform::kErrorNoSuchPrivilege;
  journal_.Write("restart-lookup " + name + (code ? " failed " + std::to_string(code) : ""));
  if (code != 0) {
    *error = code;
    return std::nullopt;
  }
  return found->luid;
}

uint32_t SimRestart::AdjustTokenPrivilege(Token token, uint64_t luid, bool enable) {
  const Privilege* p = ByLuid(luid);
  uint32_t code = 0;
  if (open_.count(token) == 0)
    code = platform::kErrorInvalidHandle;
  else if (adjustError_ != 0)
    code = adjustError_;
  else if (p == nullptr || (luid == kShutdownLuid && !holdsShutdown_))
    code = platform::kErrorNotAllAssigned;  // the call succeeds, the privilege is not set
  else if (luid == kShutdownLuid)
    shutdownEnabled_ = enable;
  journal_.Write(std::string("restart-adjust ") + (p ? p->name : std::to_string(luid).c_str()) +
                 (enable ? " enable" : " disable") +
                 (code ? " error " + std::to_string(code) : ""));
  return code;
}

uint32_t SimRestart::RequestRestart() {
  uint32_t code = restartError_;
  if (code == 0 && !shutdownEnabled_) code = platform::kErrorPrivilegeNotHeld;
  if (code == 0 && requested_) code = platform::kErrorShutdownInProgress;
  if (code == 0) requested_ = true;
  journal_.Write(code ? "restart-request refused " + std::to_string(code)
                      : "restart-request reboot");
  return code;
}

}  // namespace sim
