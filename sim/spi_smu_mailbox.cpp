#include "sim/spi_smu_mailbox.h"

namespace sim {

bool SmuMailbox::Claims(uint32_t offset) const {
  return offset == regs_.message || offset == regs_.response || offset == regs_.argument;
}

uint32_t SmuMailbox::Read32(uint32_t offset) {
  if (offset == regs_.response) {
    if (knobs_.neverReady) return 0;
    if (working_) {
      if (knobs_.neverAnswers) return 0;
      if (pollsLeft_ > 0) {
        --pollsLeft_;
        return 0;
      }
      working_ = false;
      response_ = pendingReply_;
      if (response_ == 1) argument_ = knobs_.result;
    }
    return response_;
  }
  if (offset == regs_.message) return knobs_.messageClobbered ? message_ ^ 0x100 : message_;
  return argument_;
}

void SmuMailbox::Write32(uint32_t offset, uint32_t value) {
  if (offset == regs_.response) {
    response_ = value;
  } else if (offset == regs_.argument) {
    argument_ = value;
  } else {
    message_ = value;
    received_.push_back({value, argument_});
    auto it = knobs_.replies.find(value);
    pendingReply_ = it == knobs_.replies.end() ? 1 : it->second;
    working_ = true;
    pollsLeft_ = knobs_.busyPolls;
  }
}

bool ShaderArrayConfig::Claims(uint32_t offset) const {
  return offset == regs_.index || offset == regs_.configA || offset == regs_.configB;
}

uint32_t ShaderArrayConfig::Read32(uint32_t offset) {
  if (offset == regs_.index) return index_;
  uint32_t se = (index_ >> 16) & 0xFF, sh = (index_ >> 8) & 0xFF;
  auto it = disabled_.find(se << 8 | sh);
  if (it == disabled_.end()) return 0;
  return (offset == regs_.configA ? it->second.first : it->second.second) << 16;
}

void ShaderArrayConfig::Write32(uint32_t offset, uint32_t value) {
  if (offset == regs_.index) index_ = value;
}

void ShaderArrayConfig::SetDisabled(uint32_t se, uint32_t sh, uint32_t bitsA, uint32_t bitsB) {
  disabled_[se << 8 | sh] = {bitsA, bitsB};
}

}  // namespace sim
