#include "sim/spi/smu_mailbox.h"

namespace sim {

bool SmuMailbox::Claims(uint32_t offset) const {
  return offset == regs_.message || offset == regs_.response || offset == regs_.argument;
}

uint32_t SmuMailbox::Read32(uint32_t offset) {
  if (offset == regs_.response) {
    if (knobs_.neverReady) return 0;
    if (working_ && !knobs_.neverAnswers) {
      if (pollsLeft_ > 0)
        --pollsLeft_;
      else
        Post();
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
    if (working_) return;  // busy: the SMU does not look at the mailbox until it has answered
    current_ = {value, argument_};
    received_.push_back(current_);
    working_ = true;
    pollsLeft_ = knobs_.busyPolls;
  }
}

uint32_t SmuMailbox::Answer(uint32_t message, uint32_t argument) const {
  if (auto it = knobs_.replies.find(message); it != knobs_.replies.end()) return it->second;
  if (message != kSmuAllowGfxOff && message != kSmuDisallowGfxOff) return kSmuUnknownMessage;
  return argument == 0 ? kSmuOk : kSmuFailed;
}

void SmuMailbox::Post() {
  working_ = false;
  response_ = Answer(current_.message, current_.argument);
  if (response_ != kSmuOk) return;
  if (current_.message == kSmuAllowGfxOff) gfxOffAllowed_ = true;
  if (current_.message == kSmuDisallowGfxOff) gfxOffAllowed_ = false;
  argument_ = knobs_.result;
}

bool ShaderArrayConfig::Claims(uint32_t offset) const {
  return offset == regs_.index || offset == regs_.configA || offset == regs_.configB;
}

uint32_t ShaderArrayConfig::Read32(uint32_t offset) {
  if (offset == regs_.index) return index_;
  const uint32_t se = (index_ & kSeBroadcast) ? 0 : (index_ >> 16) & 0xFF;
  const uint32_t sh = (index_ & kShBroadcast) ? 0 : (index_ >> 8) & 0xFF;
  if (offset == regs_.configB) return ReadB(se, sh);
  auto it = arrays_.find(se << 8 | sh);
  return it == arrays_.end() ? 0 : it->second.a;
}

uint32_t ShaderArrayConfig::ReadB(uint32_t se, uint32_t sh) const {
  for (auto w = bWrites_.rbegin(); w != bWrites_.rend(); ++w)
    if ((w->se < 0 || uint32_t(w->se) == se) && (w->sh < 0 || uint32_t(w->sh) == sh))
      return w->value;
  auto it = arrays_.find(se << 8 | sh);
  return it == arrays_.end() ? 0 : it->second.b;
}

void ShaderArrayConfig::Write32(uint32_t offset, uint32_t value) {
  if (offset == regs_.index) {
    index_ = value;
    return;
  }
  if (offset != regs_.configB) return;  // register A shows fuses
  BWrite w{(index_ & kSeBroadcast) ? -1 : int((index_ >> 16) & 0xFF),
           (index_ & kShBroadcast) ? -1 : int((index_ >> 8) & 0xFF), value};
  // A write hides every older one it covers, so the list stays as short as the distinct sets.
  std::erase_if(bWrites_, [&](const BWrite& old) {
    return (w.se < 0 || w.se == old.se) && (w.sh < 0 || w.sh == old.sh);
  });
  bWrites_.push_back(w);
}

void ShaderArrayConfig::SetDisabled(uint32_t se, uint32_t sh, uint32_t bitsA, uint32_t bitsB) {
  arrays_[se << 8 | sh] = {bitsA << 16, bitsB << 16};
}

}  // namespace sim
