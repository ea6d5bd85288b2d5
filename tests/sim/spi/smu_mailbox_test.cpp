// The SMU mailbox and the shader-array registers from the hardware's side: what the SMU does
// with each message and argument, a message written while it is busy or without clearing the
// response, and the index register's fields and broadcast bits.
#include "sim/spi/smu_mailbox.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

struct Driver {
  SmuMailbox& smu;
  SmuMailboxRegisters r;

  // Clears the response, writes argument and message, then polls until the SMU answers.
  uint32_t Send(uint32_t message, uint32_t argument) {
    smu.Write32(r.response, 0);
    smu.Write32(r.argument, argument);
    smu.Write32(r.message, message);
    uint32_t response = 0;
    for (int i = 0; i < 100 && (response = smu.Read32(r.response)) == 0; ++i) {
    }
    return response;
  }
};

TEST(SmuMailbox, MessagesAndArgumentsAsTheSmuTakesThem) {
  struct Case {
    const char* name;
    uint32_t message, argument, response;
    bool allowedAfter;  // starting from disallowed
  };
  const Case cases[] = {
      {"allow", kSmuAllowGfxOff, 0, kSmuOk, true},
      {"disallow", kSmuDisallowGfxOff, 0, kSmuOk, false},
      {"allow with an argument", kSmuAllowGfxOff, 1, kSmuFailed, false},
      {"unknown message", 0x47, 0, kSmuUnknownMessage, false},
      {"message 0", 0, 0, kSmuUnknownMessage, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SmuMailbox smu;
    Driver d{smu, {}};
    EXPECT_TRUE(smu.GfxOffAllowed()) << "at reset";
    ASSERT_EQ(d.Send(kSmuDisallowGfxOff, 0), kSmuOk);
    EXPECT_FALSE(smu.GfxOffAllowed());
    smu.Knobs().result = 0x1234;
    EXPECT_EQ(d.Send(k.message, k.argument), k.response);
    EXPECT_EQ(smu.GfxOffAllowed(), k.allowedAfter);
    EXPECT_EQ(smu.Read32(d.r.argument), k.response == kSmuOk ? 0x1234u : k.argument)
        << "only a message carried out leaves its result";
  }
}

TEST(SmuMailbox, BusyWhileAMessageIsInFlight) {
  SmuMailbox smu;
  const SmuMailboxRegisters r;
  smu.Write32(r.response, 0);
  smu.Write32(r.argument, 0);
  smu.Write32(r.message, kSmuDisallowGfxOff);
  EXPECT_TRUE(smu.Busy());
  EXPECT_EQ(smu.Read32(r.response), 0u);
  // A second message before the answer: the SMU does not take it.
  smu.Write32(r.message, kSmuAllowGfxOff);
  int polls = 1;
  while (smu.Read32(r.response) == 0) ++polls;
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(smu.Read32(r.response), kSmuOk);
  EXPECT_FALSE(smu.GfxOffAllowed()) << "the disallow was carried out, the allow was not";
  ASSERT_EQ(smu.Received().size(), 1u);
  EXPECT_EQ(smu.Read32(r.message), kSmuAllowGfxOff) << "the register shows the last write";

  // A driver that does not clear the response reads the old one while the SMU works.
  smu.Write32(r.message, 0x99);
  EXPECT_TRUE(smu.Busy());
  EXPECT_EQ(smu.Read32(r.response), kSmuOk);
  smu.Read32(r.response);
  smu.Read32(r.response);
  EXPECT_EQ(smu.Read32(r.response), kSmuUnknownMessage);
  EXPECT_FALSE(smu.Busy());
}

TEST(ShaderArrayConfig, IndexFieldsAndBroadcast) {
  ShaderArrayConfig sa;
  const ShaderArrayRegisters r;
  sa.SetDisabled(0, 0, 0x1, 0x0);
  sa.SetDisabled(0, 1, 0x2, 0x0);
  sa.SetDisabled(1, 0, 0x4, 0x8);
  sa.SetDisabled(1, 1, 0x10, 0x0);
  auto read = [&](uint32_t index, uint32_t reg) {
    sa.Write32(r.index, index);
    return sa.Read32(reg) >> 16;
  };
  // One array: the instance field and instance broadcast do not matter.
  EXPECT_EQ(read(0x00010100, r.configA), 0x10u);
  EXPECT_EQ(read(0x40010000 | 0x7F, r.configA), 0x4u);
  EXPECT_EQ(read(0x40010000, r.configB), 0x8u);
  // Reads with SE or SH broadcast come from engine 0 or array 0.
  EXPECT_EQ(read(0x80010100, r.configA), 0x2u);
  EXPECT_EQ(read(0x20010100, r.configA), 0x4u);
  EXPECT_EQ(read(0xE0000000, r.configA), 0x1u);

  // A write to B with SH broadcast reaches both arrays of engine 1 only.
  sa.Write32(r.index, 0x20010000);
  sa.Write32(r.configB, 0x30000);
  EXPECT_EQ(read(0x40010000, r.configB), 0x3u);
  EXPECT_EQ(read(0x40010100, r.configB), 0x3u);
  EXPECT_EQ(read(0x40000100, r.configB), 0x0u);
  // Then one array; then every array with SE and SH broadcast.
  sa.Write32(r.index, 0x40010100);
  sa.Write32(r.configB, 0x50000);
  EXPECT_EQ(read(0x40010100, r.configB), 0x5u);
  EXPECT_EQ(read(0x40010000, r.configB), 0x3u);
  sa.Write32(r.index, 0xE0000000);
  sa.Write32(r.configB, 0x70000);
  for (uint32_t index : {0x40000000u, 0x40000100u, 0x40010000u, 0x40010100u, 0x40050300u})
    EXPECT_EQ(read(index, r.configB), 0x7u) << std::hex << index;
  // Register A shows fuses: writes leave it.
  sa.Write32(r.index, 0x40000000);
  sa.Write32(r.configA, 0xFFFF0000);
  EXPECT_EQ(read(0x40000000, r.configA), 0x1u);
}

}  // namespace
}  // namespace sim
