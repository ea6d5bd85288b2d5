#pragma once
// The driver-to-SMU message mailbox of a GPU, seen from the SMU's side: the driver clears the
// response register, writes the arguments and then the message register; the SMU takes the
// message with the argument register as it is then, works on it for a while and then posts its
// response code in the response register. The response register is otherwise plain storage:
// between messages it holds the last response (1 at reset: ready), and a driver that does not
// clear it before a message reads the old response until the new one is posted. While a
// message is in flight the SMU takes no other: a message written then is not carried out (the
// message register still shows it).
//
// The SMU knows two messages, each with the argument 0: 0x45 allows GFX off and 0x46 disallows
// it (1: done, and the SMU's GFX-off permission changes). Another argument fails with 0xFF and
// changes nothing; an unknown message gets 0xFE. The permission is the SMU's own state; the
// GFX-off enable bit the driver reads (register 0x3B10028 behind the 0x38/0x3C pair) is board
// configuration that the messages leave alone.
//
// Also here: the shader-array configuration registers, which show per shader engine and array
// (chosen by the index register) which CU pairs are disabled in bits 16 and up.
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
  uint32_t busyPolls = 3;                // response reads while the SMU still works on a message
  bool neverReady = false;               // the response register reads 0 from the start
  bool neverAnswers = false;             // after a message the SMU posts no response
  std::map<uint32_t, uint32_t> replies;  // forced response code per message (else its meaning)
  bool messageClobbered = false;         // the message register reads back another value
  uint32_t result = 0;                   // what a response of 1 leaves in the argument register
};

// Messages and response codes.
inline constexpr uint32_t kSmuAllowGfxOff = 0x45, kSmuDisallowGfxOff = 0x46;
inline constexpr uint32_t kSmuOk = 1, kSmuFailed = 0xFF, kSmuUnknownMessage = 0xFE;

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
  // Every message the SMU took, in order (not those written while it was busy).
  const std::vector<Message>& Received() const { return received_; }
  // True while a message is in flight.
  bool Busy() const { return working_; }
  // The SMU's GFX-off permission: true at reset, changed by the two messages.
  bool GfxOffAllowed() const { return gfxOffAllowed_; }

 private:
  uint32_t Answer(uint32_t message, uint32_t argument) const;
  void Post();

  SmuMailboxRegisters regs_;
  SmuMailboxKnobs knobs_;
  uint32_t response_ = kSmuOk, message_ = 0, argument_ = 0;
  bool working_ = false;
  uint32_t pollsLeft_ = 0;
  Message current_{};
  bool gfxOffAllowed_ = true;
  std::vector<Message> received_;
};

struct ShaderArrayRegisters {
  uint32_t index = 0x30800;
  uint32_t configA = 0x89BC;
  uint32_t configB = 0x89C0;
};

// The index register: bits 0-7 the instance, 8-15 the shader array (SH), 16-23 the shader
// engine (SE); bit 29 SH broadcast, bit 30 instance broadcast, bit 31 SE broadcast (all three
// set at reset). Broadcast concerns writes: a write to a per-array register reaches every
// array of the broadcast field. A read comes from one array: with SE broadcast from shader
// engine 0, with SH broadcast from array 0. The instance field and its broadcast bit do not
// concern the per-array registers.
//
// Register A holds the fused-off CU pairs (read-only); register B the pairs the driver turned
// off, writable per array. Both keep the disabled-pair bits in bits 16 and up.
class ShaderArrayConfig final : public RegisterBlock {
 public:
  static constexpr uint32_t kShBroadcast = 1u << 29, kInstanceBroadcast = 1u << 30,
                            kSeBroadcast = 1u << 31;

  explicit ShaderArrayConfig(ShaderArrayRegisters regs = {}) : regs_(regs) {}

  bool Claims(uint32_t offset) const override;
  uint32_t Read32(uint32_t offset) override;
  void Write32(uint32_t offset, uint32_t value) override;

  // Disabled-CU-pair bits (bit i: pair i off) of one array, as registers A and B show them.
  void SetDisabled(uint32_t se, uint32_t sh, uint32_t bitsA, uint32_t bitsB);
  uint32_t IndexValue() const { return index_; }

 private:
  struct Array {
    uint32_t a = 0, b = 0;
  };
  // A write to register B over a set of arrays; -1 is every engine or every array.
  struct BWrite {
    int se, sh;
    uint32_t value;
  };
  uint32_t ReadB(uint32_t se, uint32_t sh) const;

  ShaderArrayRegisters regs_;
  uint32_t index_ = 0xE0000000;       // broadcast at reset
  std::map<uint32_t, Array> arrays_;  // (se << 8 | sh); arrays not listed have every CU
  std::vector<BWrite> bWrites_;       // oldest first; later ones win
};

}  // namespace sim
