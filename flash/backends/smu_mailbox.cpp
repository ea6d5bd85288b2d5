#include "flash/backends/smu_mailbox.h"

#include <cstdio>

#include "flash/flash_context.h"
#include "platform/services.h"

namespace flash {

bool gfxOffDisallowed = false;

namespace {

constexpr int kReadyPolls = 200;
constexpr uint32_t kReadyPollMs = 10;
// Settling time around the GFX-off state read and after a disallow.
constexpr uint32_t kGfxOffSettleMs = 2000;

std::unique_ptr<SmuMailboxBlock>& Block() {
  static std::unique_ptr<SmuMailboxBlock> block;
  return block;
}

void Sleep(uint32_t ms) {
  platform::Current().clock->SleepMs(ms);
}

}  // namespace

bool CSmuC2PMesg_wait_until_can_send_cmd(CSmuC2PMesg& mesg, CFlash& ctx) {
  for (int i = 0; i < kReadyPolls; ++i) {
    if (ctx.ReadRegister(mesg.responseReg) != kSmuResponseNone) return true;
    Sleep(kReadyPollMs);
  }
  std::printf(
      "CSmuC2PMesg_wait_until_can_send_cmd() - Timed out waiting for SMC to process command.\n");
  mesg.timedOut = 1;
  return false;
}

bool CSmuC2PMesg_send_cmd_return_value(CSmuC2PMesg& mesg, CFlash& ctx, uint32_t message,
                                       uint32_t argumentCount, const uint32_t* arguments,
                                       uint32_t resultCount, uint32_t* results, uint32_t* status) {
  if (!status) {
    std::printf("smc_response == NULL ....\n");
    return false;
  }
  if (argumentCount > mesg.maxArguments || resultCount > mesg.maxResults) return false;

  ctx.ReadRegister(mesg.responseReg);  // value not needed: the wait reads it again
  if (!CSmuC2PMesg_wait_until_can_send_cmd(mesg, ctx)) {
    *status = kSmuStatusNotReady;
    return false;
  }
  ctx.WriteRegister(mesg.responseReg, 0);
  if (argumentCount != 0 && arguments) {
    for (uint32_t i = 0; i < argumentCount; ++i)
      ctx.WriteRegister(mesg.argumentBase + 4 * i, arguments[i]);
  }
  ctx.WriteRegister(mesg.messageReg, message);
  if (!CSmuC2PMesg_wait_until_can_send_cmd(mesg, ctx)) {
    *status = kSmuStatusNoAnswer;
    return false;
  }

  uint32_t response = ctx.ReadRegister(mesg.responseReg);
  switch (response) {
    case kSmuResponseOk: {
      if (resultCount != 0 && results) {
        for (uint32_t i = 0; i < resultCount; ++i)
          results[i] = ctx.ReadRegister(mesg.resultBase + 4 * i);
      }
      uint32_t echoed = ctx.ReadRegister(mesg.messageReg);
      if (echoed != message) {
        std::printf(
            "CSmuC2PMesg_send_cmd() - SMC_MESSAGE_1 register modified, expected = 0x%x , got = "
            "0x%x\n",
            message, echoed);
        *status = kSmuStatusFailed;
        return false;
      }
      *status = kSmuStatusDone;
      return true;
    }
    case kSmuResponsePrerequisite:
      std::printf(
          "CSmuC2PMesg_send_cmd_return_value() - SMC response Prerequisite not met (most likely a "
          "secure part");
      *status = kSmuStatusPrerequisite;
      std::printf("CSmuC2PMesg_send_cmd_return_value() - cmd = 0x%x , smc_response = 0x", message);
      return false;
    case kSmuResponseFailed:
      std::printf("CSmuC2PMesg_send_cmd_return_value() - SMC response not OK. \n");
      *status = kSmuStatusFailed;
      break;
    case kSmuResponseUnknown:
      std::printf("CSmuC2PMesg_send_cmd_return_value() - Unknown message!, id = 0x%x \n", message);
      *status = kSmuStatusUnknownMessage;
      break;
    default:
      *status = kSmuStatusFailed;
      break;
  }
  std::printf("CSmuC2PMesg_send_cmd_return_value() - cmd = 0x%x , smc_response = 0x%x \n", message,
              *status);
  return false;
}

void SetupSmuMailbox(CSmuC2PMesg& mesg, uint32_t messageReg, uint32_t responseReg,
                     uint32_t argumentBase, uint32_t maxArguments, uint32_t resultBase,
                     uint32_t maxResults, const char* label) {
  mesg.messageReg = messageReg;
  mesg.responseReg = responseReg;
  mesg.argumentBase = argumentBase;
  mesg.maxArguments = maxArguments;
  mesg.resultBase = resultBase;
  mesg.maxResults = maxResults;
  mesg.label = label ? label : "";
}

SmuMailboxBlock* CurrentSmuMailboxBlock() {
  return Block().get();
}

SmuMailboxBlock* CreateSmuMailboxBlock() {
  auto& block = Block();
  if (!block) {
    block = std::make_unique<SmuMailboxBlock>();
    block->descriptor = std::make_unique<CSmuC2PMesg>();
  }
  SetupSmuMailbox(*block->descriptor, kSmuMessageReg, kSmuResponseReg, kSmuArgumentReg, 1,
                  kSmuArgumentReg, 1, "Wexl_TST_SMC");
  return block.get();
}

void FreeSmuMailboxBlock() {
  Block().reset();
}

bool IsGfxOffEnabled(CFlash& ctx) {
  return (ReadIndirect(ctx, kGfxOffStateReg) & 1) != 0;
}

namespace {

bool Send(SmuMailboxBlock* block, CFlash& ctx, uint32_t message) {
  return block &&
         CSmuC2PMesg_send_cmd_return_value(*block->descriptor, ctx, message, 1, &block->argument, 1,
                                           &block->result, &block->status);
}

}  // namespace

bool SendDisallowGfxOff(SmuMailboxBlock* block, CFlash& ctx) {
  if (Send(block, ctx, kSmuMsgDisallowGfxOff)) return true;
  std::printf("Failed to Disallow GFX OFF \n");
  return false;
}

bool SendAllowGfxOff(SmuMailboxBlock* block, CFlash& ctx) {
  if (Send(block, ctx, kSmuMsgAllowGfxOff)) return true;
  std::printf("Failed to Aallow GFX OFF \n");
  return false;
}

bool DisallowGfxOff(CGenSPI&, CFlash& ctx) {
  if (gfxOffDisallowed) return true;
  SetIndirectPair(ctx, kGfxOffIndexReg, kGfxOffDataReg);
  SmuMailboxBlock* block = CreateSmuMailboxBlock();
  bool enabled = IsGfxOffEnabled(ctx);
  Sleep(kGfxOffSettleMs);
  if (enabled) {
    if (!SendDisallowGfxOff(block, ctx)) {
      std::printf("GFX off. Process Terminated . Turn on Gfx.\n");
      ctx.error = kErrorFailed;
      return false;
    }
    gfxOffDisallowed = true;
  }
  Sleep(kGfxOffSettleMs);
  return true;
}

bool AllowGfxOff(CGenSPI&, CFlash& ctx) {
  if (gfxOffDisallowed) {
    SetIndirectPair(ctx, kGfxOffIndexReg, kGfxOffDataReg);
    bool enabled = IsGfxOffEnabled(ctx);
    Sleep(kGfxOffSettleMs);
    if (enabled) {
      if (!SendAllowGfxOff(CurrentSmuMailboxBlock(), ctx)) {
        std::printf("GFX allow off. Process Failed . .\n");
        ctx.error = kErrorFailed;
        return false;
      }
      gfxOffDisallowed = false;
    }
  }
  // While GFX off is still marked disallowed a later close must be able to allow it again, so
  // the mailbox stays until the mark is clear.
  if (!gfxOffDisallowed) FreeSmuMailboxBlock();
  return true;
}

}  // namespace flash
