#pragma once
// The simulated desktop's restart service (desktop.restart of the machine file).
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>

#include "platform/restart.h"
#include "sim/desktop/desktop_journal.h"

namespace sim {

// The process token with its privileges and the restart request, as Windows answers them; a
// request is journalled and never carried out.
class SimRestart final : public platform::SystemRestart {
 public:
  explicit SimRestart(DesktopJournal& journal) : journal_(journal) {}
  // The machine file's desktop.restart object (empty: an administrator's token).
  void Configure(const nlohmann::json& restart);
  std::optional<Token> OpenProcessToken(uint32_t* error) override;
  void CloseToken(Token token) override;
  std::optional<uint64_t> LookupPrivilegeValue(const std::string& name, uint32_t* error) override;
  uint32_t AdjustTokenPrivilege(Token token, uint64_t luid, bool enable) override;
  uint32_t RequestRestart() override;

 private:
  DesktopJournal& journal_;
  uint32_t tokenError_ = 0, lookupError_ = 0, adjustError_ = 0, restartError_ = 0;
  bool holdsShutdown_ = true;
  bool shutdownEnabled_ = false;
  bool requested_ = false;
  Token nextToken_ = 0x44;
  std::set<Token> open_;
};

}  // namespace sim
