#pragma once
// The driver-to-SMU message mailbox of a GPU, seen from the SMU's side: the driver clears the
// response register, writes the arguments and then the message register; the SMU works on the
// message for a while (the response register reads 0) and then posts its response code there.
// Between messages the response register holds the last response (1 at reset: ready).
//
// Also here: the shader-array configuration registers, which show per shader engine and array
// (chosen by the index register) which CU pairs are fused off in bits 16 and up.
#include <cstdint>
#include <map>
#include <vector>

#include "sim/register_block.h"

namespace sim {

struct SmuMailboxRegisters {
  uint32_t message = 0x58A20;
  uint32_t response = 0x58A80;
  uint32_t argument = 0x58A88;  // one argument; results are read back from the same register
};

struct SmuMailboxKnobs {
  uint32_t busyPolls = 3;                // response reads that still give 0 after a message
  bool neverReady = false;               // the response register reads 0 from the start
  bool neverAnswers = false;             // after a message the response stays 0
  std::map<uint32_t, uint32_t> replies;  // response code per message (default 1)
  bool messageClobbered = false;         // the message register reads back another value
  uint32_t result = 0;                   // what the SMU leaves in the argument register
};

class SmuMailbox final : public RegisterBlock {
 public:
  explicit SmuMailbox(SmuMailboxRegisters regs = {}) : regs_(regs) {}

  bool Claims(uint32_t offset) const override;
  uint32_t Read32(uint32_t offset) override;
  void Write32(uint32_t offset, uint32_t value) override;

  SmuMailboxKnobs& Knobs() { return knobs_; }
  struct Message {
    uint32_t message, argument;
  };
  // Every message received, in order.
  const std::vector<Message>& Received() const { return received_; }

 private:
  SmuMailboxRegisters regs_;
  SmuMailboxKnobs knobs_;
  uint32_t response_ = 1, message_ = 0, argument_ = 0;
  bool working_ = false;
  uint32_t pollsLeft_ = 0;
  uint32_t pendingReply_ = 1;
  std::vector<Message> received_;
};

struct ShaderArrayRegisters {
  uint32_t index = 0x30800;
  uint32_t configA = 0x89BC;
  uint32_t configB = 0x89C0;
};

class ShaderArrayConfig final : public RegisterBlock {
 public:
  explicit ShaderArrayConfig(ShaderArrayRegisters regs = {}) : regs_(regs) {}

  bool Claims(uint32_t offset) const override;
  uint32_t Read32(uint32_t offset) override;
  void Write32(uint32_t offset, uint32_t value) override;

  // Disabled-CU-pair bits (bit i: pair i off) of one array, as registers A and B show them.
  void SetDisabled(uint32_t se, uint32_t sh, uint32_t bitsA, uint32_t bitsB);
  uint32_t IndexValue() const { return index_; }

 private:
  ShaderArrayRegisters regs_;
  uint32_t index_ = 0xE0000000;                                 // broadcast at reset
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> disabled_;  // (se << 8 | sh) -> A, B
};

}  // namespace sim
